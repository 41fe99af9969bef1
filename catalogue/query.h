#pragma once

#include "catalogue/database.h"

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

// The query object behind every statement of the program. A select reads all of its rows
// at once and finishes the statement, so no read lock outlives the handler.
// Every failure throws DatabaseError with the engine's message.
class Query
{
public:
    explicit Query(Database &db);

    // Sets the statement text and closes the open result. Parameters are the names marked
    // with a colon; they must all be set before the statement runs.
    void setSql(const QString &text);
    const QString &sql() const { return m_sql; }
    void setText(const QString &param, const QString &value);
    void setInteger(const QString &param, qint32 value);
    void setDate(const QString &param, const QDate &value);

    void open();
    // Runs the select and appends the field of every row, as an integer, to `to`, in the
    // order of the rows; the rows themselves are not kept (the query is closed afterwards),
    // so a million of them cost four bytes each.
    void appendIntegers(const QString &field, std::vector<qint32> &to);
    void execute();
    bool isOpen() const { return m_open; }

    int recordCount() const;
    // Whether the open result has the field: a room's server shows the student's role no
    // answer key.
    bool hasField(const QString &field) const;
    QString asText(const QString &field) const;
    qint32 asInteger(const QString &field) const;
    // At the last row sets end of rows; the last row stays current.
    void next();
    bool eof() const;

private:
    void closeResult();
    void bind(const QString &param, const QVariant &value);
    // Runs the statement with every parameter set.
    QSqlQuery run(Database::Rerun rerun);
    QVariant value(const QString &field) const;

    Database &m_db;
    QString m_sql;
    QStringList m_paramOrder; // lower-case names, as they occur in the text
    std::vector<std::optional<QVariant>> m_values; // one per distinct name
    QStringList m_paramNames; // distinct lower-case names
    QString m_positionalSql;
    bool m_open = false;
    QStringList m_fields;
    std::vector<std::vector<QVariant>> m_rows;
    int m_current = 0;
    bool m_eof = true;
};
