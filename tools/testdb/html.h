#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Pieces of the report's page.

// Text made safe for an element or a quoted attribute.
QString htmlEscaped(const QString &text);

// A table that the page's script sorts by a click on a column title; types are "text" or
// "number", one per title.
QString sortableTable(const QString &id, const QStringList &titles, const QStringList &types,
    const QList<QStringList> &rows);
