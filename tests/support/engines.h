#pragma once

#include "catalogue/schema.h"

#include <QTest>

// A test that runs each case once per engine: rows "files" and "server" of a column onServer,
// fetched with QFETCH or QFETCH_GLOBAL.
inline void addEngineRows()
{
    QTest::addColumn<bool>("onServer");
    QTest::newRow("files") << false;
    QTest::newRow("server") << true;
}

inline schema::Engine engineOf(bool onServer)
{
    return onServer ? schema::Engine::Server : schema::Engine::Files;
}
