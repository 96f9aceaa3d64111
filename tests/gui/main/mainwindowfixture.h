#pragma once

#include "hookrecorder.h"
#include "testserver.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TForm1;
class TONAYSIP;

// The client against the real server: logs in through the login dialog's controls and keeps
// the main window. Modal windows are handed to `onDialog`, which works them through their
// controls and returns their result.
class MainWindowFixture
{
public:
    MainWindowFixture();
    ~MainWindowFixture();

    bool startServer();
    // Logs in as `user` on `machine`; the window is shown afterwards.
    TForm1 *login(const QString &machine, const QString &user, const QString &password);

    std::function<int(QDialog *)> onDialog;  // for the other dialogs
    std::function<void()> afterLogin;        // runs once the login dialog has closed
    bool waitForStartup = true;              // login() returns once the start-up has run
    bool remember = true;                     // "Beni hatırla" at the login
    TestServer server;
    std::unique_ptr<HookRecorder> hooks;
    std::unique_ptr<TForm1> form;
};

// Waits for a window's modal run to end without entering one.
int finishOf(QDialog *dialog, const std::function<void()> &act, int timeoutMs = 30000);

// Works the order confirmation through its controls: the first cargo type, a cargo company
// when there is a choice, the note, then "Evet". Returns the dialog's result.
int confirmOrder(TONAYSIP *onay, const QString &note);

// The five count captions of the main window's tabs: Sepet, Yeni Stoklar, Kampanyalı,
// Duyurular, Bakiyeler.
QStringList countCaptions(const TForm1 &w);
// The same captions as the server counts them now for the window's account.
QStringList serverCountCaptions(TForm1 &w);
