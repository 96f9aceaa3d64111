/*
 * Runs a tab's load off the UI thread and then gives the tab back. start takes the grid out of use
 * and hands the Steps to RunAsync, and the continuation calls the callbacks around restoring the
 * grid before it clears the loading flag. readOnClone is a work step that reads through a cloned
 * connection of its own.
 */
#include "tabload.h"

#include "beklesinu.h"
#include "datagrid.h"
#include "dialogs.h"
#include "openwithretry.h"
#include "proxim.h"
#include "serverconnection.h"

#include <QWidget>

#include <memory>

bool TabLoad::start(DataGrid &grid, QWidget &busy, Steps steps)
{
    if (m_loading)
        return false;
    m_loading = true;
    busy.show();
    grid.setEnabled(false);
    if (steps.detach)
        grid.detach();
    grid.beginUpdate();
    // Starts as failed; only the worker's answer can clear it.
    auto failed = std::make_shared<bool>(true);
    // Shared so the worker and the continuation use one Steps after start has returned.
    auto shared = std::make_shared<Steps>(std::move(steps));
    // The grid and the busy picture are the tab's children: alive while the guard is.
    RunAsync([shared, failed] { *failed = shared->work(); })
        ->Await(m_guard, [this, shared, failed, &grid, &busy] {
            if (shared->answered)
                shared->answered(*failed);
            if (shared->detach)
                grid.attach();
            grid.endUpdate();
            grid.setEnabled(true);
            if (shared->shown)
                shared->shown(*failed);
            busy.hide();
            // Cleared before the failure report and finished, so either of them may start the next
            // load.
            m_loading = false;
            if (*failed)
                ShowLoadFailure();
            if (shared->finished)
                shared->finished(*failed);
        });
    return true;
}

bool TabLoad::readOnClone(ServerConnection &shared,
                          const std::function<bool(TServerMethods1Client &proxy)> &read)
{
    std::unique_ptr<ServerConnection> clone = shared.CloneConnection();
    if (!OpenWithRetry(*clone, 0))
        return true;
    try {
        bool ok = false;
        {
            TServerMethods1Client proxy(clone->DBXConnection());
            ok = read(proxy);
        }
        if (!ok)
            return true;
        // Closed only after a successful read; on every failing path the clone goes when its
        // unique_ptr leaves scope.
        clone->Close();
        return false;
    } catch (const std::exception &) {
        return true;
    }
}
