// Handlers of the options view.

#include "app/ttest.h"
#include "app/windowops.h"

#include "common/intparse.h"
#include "options/optionsfile.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

namespace {

// A flag line: any number but 0 is on; anything that is not a number fails.
bool readFlag(OptionsReader &reader)
{
    return toInteger(reader.nextLine()) != 0;
}

} // namespace

// Shows the options view and fills it from the file, one line at a time: a line that cannot
// be read or converted stops there, and the controls after it keep what they showed.
void TTest::N6Click()
{
    vid1->hide();
    vid2->hide();
    vid3->hide();
    vid4->hide();
    vid5->show();
    N6->setEnabled(false);
    N3->setEnabled(true);
    N4->setEnabled(true);

    OptionsReader reader(optionsPath(*this));
    chv->setChecked(readFlag(reader));
    timev->setText(reader.nextLine());
    cht->setChecked(readFlag(reader));
    timet->setText(reader.nextLine());
    res->setChecked(readFlag(reader));
}

void TTest::saveClick()
{
    saveOptionsFile(optionsPath(*this),
        optionsFileContent(
            chv->isChecked(), timev->text(), cht->isChecked(), timet->text(), res->isChecked()));
}

// Puts the defaults in the view; the file changes only when they are saved.
void TTest::otmenaClick()
{
    chv->setChecked(defaultPerQuestionLimit);
    timev->setText(defaultSecondsPerQuestion);
    cht->setChecked(defaultPerTestLimit);
    timet->setText(defaultMinutesPerTest);
    res->setChecked(defaultShowVerdict);
}
