#pragma once

#include "dataset.h"

#include <QString>
#include <QStringList>
#include <QVector>

class PgResult;

// An answer's rows into a dataset with exactly these fields, matched by name whatever the
// case (PostgreSQL folds unquoted names to lower case); a field the answer lacks gets 0 or
// empty in every row. At most `maxRows` rows when it is not negative.
void pgReadInto(const PgResult &rows, Dataset &out, const QVector<FieldDef> &defs,
                int maxRows = -1);

// The words of a search as LIKE patterns: `all` is an array literal of every word's
// '%word%' (pattern characters escaped) for LIKE ALL, `longest` the longest pattern alone,
// which the trigram index can serve.
struct PgWordPatterns
{
    QString longest, all;
    static PgWordPatterns of(const QStringList &words);
};
