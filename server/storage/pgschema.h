#pragma once

class PgDatabase;

// The PostgreSQL schema as numbered migrations kept in code, the same tables and columns as
// the SQLite schema; the table schema_version records how far a database has come. Several
// servers starting at once migrate one after the other under an advisory lock.
class PgSchema
{
public:
    static int latestVersion();
    static void migrate(PgDatabase &db);
};
