#include "app/windowops.h"

#include "app/ttest.h"
#include "app/widgets.h"

#include <QLabel>

void setPanel(TTest &w, int index, const QString &text)
{
    // Through the bar, which widens a panel whose text is longer than its place.
    qobject_cast<StatusPanels *>(w.panels[index]->parentWidget())->setText(index, text);
}

QString panel(const TTest &w, int index)
{
    return w.panels[index]->text();
}

QString optionsPath(const TTest &w)
{
    return w.session().optionsPath();
}
