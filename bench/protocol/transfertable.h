#pragma once

// The stock table of bench_table_transfer, which its client and its server side each build:
// 40 columns (10 integer, 15 float, 15 text of about 20 characters), and the same as JSON.

#include "dataset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

inline std::shared_ptr<Dataset> stockTable(int rowCount)
{
    QVector<FieldDef> defs;
    for (int c = 0; c < 40; ++c) {
        const FieldType t = c < 10 ? FieldType::Integer
            : c < 25               ? FieldType::Float
                                   : FieldType::String;
        defs.append({ QStringLiteral("C%1").arg(c), t, t == FieldType::String ? 40 : 0 });
    }
    auto d = std::make_shared<Dataset>();
    d->BeginLoad(defs, rowCount);
    for (int c = 0; c < 40; ++c) {
        Field &f = d->Fields(c);
        for (int r = 0; r < rowCount; ++r) {
            if (c < 10)
                f.appendInt(r * 7 + c);
            else if (c < 25)
                f.appendFloat(r * 0.37 + c);
            else
                f.appendString(QStringLiteral("FREN BALATASI %1-%2").arg(r).arg(c));
        }
    }
    d->EndLoad();
    return d;
}

inline QByteArray jsonText(const Dataset &d)
{
    QJsonArray columns;
    for (int c = 0; c < d.FieldCount(); ++c)
        columns.append(QJsonObject { { QStringLiteral("name"), d.Fields(c).FieldName() },
            { QStringLiteral("type"), fieldTypeName(d.Fields(c).DataType()) } });
    QJsonArray rows;
    for (int r = 0; r < d.RecordCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < d.FieldCount(); ++c) {
            const Field &f = d.Fields(c);
            if (f.DataType() == FieldType::Integer)
                row.append(double(f.intAt(r)));
            else if (f.DataType() == FieldType::Float)
                row.append(f.floatAt(r));
            else
                row.append(f.stringAt(r));
        }
        rows.append(row);
    }
    return QJsonDocument(
        QJsonObject { { QStringLiteral("columns"), columns }, { QStringLiteral("rows"), rows } })
        .toJson(QJsonDocument::Compact);
}
