/*
 * Configures the heap and OpenGL context sharing before the application object exists, then opens
 * the main window maximized.
 */
#include "application.h"
#include "clientheap.h"
#include "clientstartup.h"
#include "unit1.h"

int main(int argc, char **argv)
{
    ConfigureClientHeap();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the embedded browser
    TelvinApplication app(argc, argv);
    PrepareClientApplication();
    TForm1 form;
    form.FormCreate();
    form.showMaximized();
    return app.exec();
}
