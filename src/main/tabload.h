#pragma once

#include <QObject>

#include <functional>

class DataGrid;
class QWidget;
class ServerConnection;
class TServerMethods1Client;

// The background load a list tab runs on its show. The grid is disabled (and detached,
// when the worker fills its dataset) behind the tab's busy picture; the work runs on the
// task pool with a connection of its own; the continuation puts the grid back, reports a
// failure once and ends the load. A second start while one runs is refused: both would
// fill the same rows.
class TabLoad
{
public:
    struct Steps
    {
        bool detach = true;  // false when only the continuation writes the rows
        // On a worker; answers whether the load failed.
        std::function<bool()> work;
        // On the UI thread, in this order: while the grid is still held (take the rows),
        // once the grid is back, and last, after a failure has been reported.
        std::function<void(bool failed)> answered;
        std::function<void(bool failed)> shown;
        std::function<void(bool failed)> finished;
    };

    // `guard`: the tab; the continuation is skipped once it is gone.
    explicit TabLoad(const QObject *guard) : m_guard(guard) {}

    bool isLoading() const { return m_loading; }
    // Answers false, and does nothing, while a load runs.
    bool start(DataGrid &grid, QWidget &busy, Steps steps);

    // Runs `read` with a proxy on a clone of `shared` opened with the usual retry. Answers
    // whether the load failed: no connection, an error of the call, or `read` said false.
    static bool readOnClone(ServerConnection &shared,
                            const std::function<bool(TServerMethods1Client &proxy)> &read);

private:
    const QObject *m_guard;
    bool m_loading = false;
};
