#include "testdb/html.h"

QString htmlEscaped(const QString &text)
{
    QString out = text.toHtmlEscaped(); // & < > "
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

QString sortableTable(const QString &id, const QStringList &titles, const QStringList &types,
    const QList<QStringList> &rows)
{
    QString html = QStringLiteral("<table id=\"%1\" class=\"sortable\">\n<thead><tr>").arg(id);
    for (qsizetype i = 0; i < titles.size(); ++i)
        html += QStringLiteral("<th data-type=\"%1\">%2</th>")
                    .arg(types.at(i), htmlEscaped(titles.at(i)));
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString &value : row)
            html += QStringLiteral("<td>") + htmlEscaped(value) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</tbody>\n</table>\n");
}
