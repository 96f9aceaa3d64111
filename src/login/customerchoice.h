#pragma once

#include <functional>

class QWidget;
class ServerConnection;
class TSonucBilgisi;

// After a sales representative signs in, the login asks for the customer account to act
// for. The login owns this seam, so it does not depend on the window that asks: the main
// window hands it the customer selection.
enum class CustomerChoice
{
    Chosen,
    Cancelled,
    NotLoaded,  // the choice could not be prepared; the error has been reported
};

// Writes the chosen account into `session`; calls run on `connection` on the UI thread.
using CustomerChooser = std::function<CustomerChoice(QWidget *owner, ServerConnection &connection,
                                                     TSonucBilgisi &session)>;
