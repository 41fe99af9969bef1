#include "app/resultsview.h"

#include "app/ttest.h"

void reopenResults(TTest &w)
{
    w.session().reopenResults();
}
