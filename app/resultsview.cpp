// The read-only grid of every stored result.
#include "app/ttest.h"
#include "catalogue/resultstable.h"
#include "results/resultsgrid.h"

#include <QAction>
#include <QGroupBox>

void reopenResults(TTest &w)
{
    w.Table1->close();
    w.Table1->open();
    w.DBGrid1->setCurrentRow(0);
    w.DBGrid1->setTopRow(0);
}

void TTest::N4Click()
{
    N4->setEnabled(false);
    N3->setEnabled(true);
    N6->setEnabled(true);
    vid4->show();
    for (QGroupBox *other : { vid2, vid3, vid1, vid5 })
        other->hide();
}
