#pragma once

#include <QString>
#include <optional>

// Writes one self-contained HTML page about the results in res of a data directory: for
// each test (subject / topic / test name) the number of results, the mean grade and a bar
// chart of the grades (inline SVG); then a table of all results that sorts by a click on a
// column title (inline script). Nothing is loaded from elsewhere. Returns the row count.
qint64 writeHtmlReport(const QString &dataDir, const QString &htmlFile);

// A grade as res stores it ("3,33333333333333" or "4.5"); nullopt when it is no number.
std::optional<double> parseMark(const QString &mark);
