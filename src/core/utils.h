#pragma once

// Shared routines of the client: amount formats and rounding, dataset tests, folders, URL
// encoding and browser probes (which read the machine through machineidentity.h's sources).
// No widgets here; the message dialog lives in ui/.

#include "linetotals.h"
#include "machineidentity.h"

#include <QString>

class Dataset;

// ---- Formats and rounding

// Gives every plain Float field the amount format; other kinds keep theirs.
void SetFloatDisplayFormats(Dataset &dataset);

// ---- Dataset tests

bool DataSetHasRows(const Dataset &dataset);
bool LocateSelectedRow(Dataset &dataset);

// ---- Folders

QString GetDocumentsFolder();
QString GetSettingsFolder();

// ---- Web

QString UrlEncode(const QString &url);
QString FindChromePath();
int GetInternetExplorerVersion();
