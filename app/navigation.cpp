// Which view is shown and which menu items are enabled after each action, and the name
// entry.
#include "app/messages.h"
#include "app/processexit.h"
#include "app/ttest.h"
#include "app/windowops.h"
#include "run/testrun.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const QString missingData = QStringLiteral("Ошибка:Не хватает данных!");

// Empty, or exactly one blank: two blanks are a name.
bool isMissing(const QString &text)
{
    return text.isEmpty() || text == QLatin1String(" ");
}

void selectionReset(TTest &w)
{
    w.plist->setEnabled(true);
    w.choose1->setEnabled(true);
    for (QWidget *control :
        std::initializer_list<QWidget *> { w.choose2, w.choose3, w.tlist, w.nlist })
        control->setEnabled(false);
    for (QComboBox *list : { w.plist, w.tlist, w.nlist })
        list->setEditText(QString());
    for (QComboBox *list : { w.nlist, w.tlist, w.plist })
        list->clear();
    w.ok->setEnabled(false);
}

} // namespace

void TTest::ok2Click()
{
    selectionReset(*this);
    if (isMissing(nam->text()) || isMissing(snam->text())) {
        messages::show(this, missingData);
        return;
    }
    st.firstname = nam->text();
    st.surname = snam->text();
    nam->clear();
    snam->clear();
    vid3->hide();
    vid1->show();
    if (!loadSubjects(*this))
        return;
    N3->setEnabled(false);
}

void TTest::cancelClick()
{
    vid1->hide();
    selectionReset(*this);
    vid3->show();
}

void TTest::ok3Click()
{
    // A start that failed at the options file may have started a countdown while ok3 was
    // still enabled by the previous test: leaving must not let it finish a test out of sight.
    time->stop();
    time2->stop();
    Label15->hide();
    Label16->hide();
    vid2->hide();
    N3->setEnabled(false);
    N6->setEnabled(true);
    N4->setEnabled(true);
    vid3->show();
}

void TTest::N3Click()
{
    selectionReset(*this);
    vid3->show();
    nam->clear();
    snam->clear();
    N3->setEnabled(false);
    vid4->hide();
    vid5->hide();
    N4->setEnabled(true);
    N6->setEnabled(true);
}

void TTest::N5Click()
{
    // A test left this way is given up: its sitting is never offered to go on.
    guardStep([this] { run->abandon(); });
    guard(&TTest::storeKeptBeforeExit);
    processexit::endNow(0);
}
