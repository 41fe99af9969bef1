// The read-only grid of every stored result.
#include "app/ttest.h"
#include "catalogue/resultstable.h"
#include "results/resultsgrid.h"

#include <QAction>
#include <QGroupBox>

void TTest::N4Click()
{
    N4->setEnabled(false);
    N3->setEnabled(true);
    N6->setEnabled(true);
    vid4->show();
    for (QGroupBox *other : { vid2, vid3, vid1, vid5 })
        other->hide();
}

void TTest::reopenResults()
{
    Table1->close();
    Table1->open();
    DBGrid1->setCurrentRow(0);
    DBGrid1->setTopRow(0);
}
