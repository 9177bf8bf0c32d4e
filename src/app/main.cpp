// zorvanek-nmr: the operator's window of the spectrometer.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/main_window.h"
#include "app/screenshots.h"
#include "simulator/backends.h"

// Reads the command line, builds the main window and carries out the requested start-up actions,
// then hands control to the Qt event loop. The order matters: the size is set before the window
// shows, a program is opened and compiled before a run is started, and data is loaded in between.
// Pictures are taken from a timer inside the event loop, which closes the window and so ends the
// program. The window is declared after the application object, so it is destroyed first.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZORVANEK NMR");
    QApplication::setApplicationVersion("1.01-alpha4");

    QCommandLineParser parser;
    parser.setApplicationDescription("The operator's window of the NMR spectrometer");
    parser.addHelpOption();
    QCommandLineOption ini("ini", "The settings file (default: the user's config folder).", "FILE");
    // The help text is built from the backend list, so it follows that list without a change here.
    // Lengths are passed explicitly, so the names need no terminating zero.
    QString backends = "auto: the first of these that is attached";
    for (const znmr::sim::Backend& b : znmr::sim::backends())
        backends +=
            "; " + QString::fromUtf8(b.name.data(), static_cast<qsizetype>(b.name.size())) + ": " +
            QString::fromUtf8(b.description.data(), static_cast<qsizetype>(b.description.size()));
    QCommandLineOption backend(
        "backend", backends + ".", "NAME",
        QString::fromUtf8(znmr::sim::automaticBackend.data(),
                          static_cast<qsizetype>(znmr::sim::automaticBackend.size())));
    QCommandLineOption screenshots(
        "screenshots", "Save a picture of every page and tab into DIR, then quit.", "DIR");
    QCommandLineOption open("open", "Open and compile this pulse program at start.", "FILE");
    QCommandLineOption run("run", "Run the program opened with --open once.");
    QCommandLineOption sample("sample", "The simulated spectrometer's sample file.", "FILE");
    QCommandLineOption processData(
        "process-data",
        "Load this data into the Data Process page: a Bruker or Varian experiment folder or a "
        ".sm2p file.",
        "PATH");
    QCommandLineOption recipe("recipe", "Apply this recipe file to the data of --process-data.",
                              "FILE");
    QCommandLineOption windowSize(
        "window-size",
        "Open the window at this size (WIDTHxHEIGHT) in the top left corner of the screen, "
        "whatever the settings file holds, as for pictures of a screen of that size.",
        "WxH");
    parser.addOptions(
        {ini, backend, screenshots, open, run, sample, processData, recipe, windowSize});
    // Exits the process itself for --help or a bad option, so no window or backend has been opened
    // by then.
    parser.process(app);

    // Options not given arrive as empty strings, which the window takes as "use the default
    // place"; the backend falls back to the automatic choice.
    znmr::app::MainWindowOptions options;
    options.backend = parser.value(backend).toStdString();
    options.iniFile = parser.value(ini).toStdString();
    options.sampleFile = parser.value(sample).toStdString();
    znmr::app::MainWindow window(options);
    if (parser.isSet(windowSize)) {
        // "1280x720" gives two parts and passes; "1280" gives one part, so both flags stay false;
        // "0x600" parses but fails the range check.
        const QStringList parts = parser.value(windowSize).split('x');
        bool wide = false;
        bool high = false;
        const int w = parts.size() == 2 ? parts[0].toInt(&wide) : 0;
        const int h = parts.size() == 2 ? parts[1].toInt(&high) : 0;
        if (!wide || !high || w < 1 || h < 1) {
            std::fprintf(stderr, "zorvanek-nmr: --window-size: \"%s\" is not WIDTHxHEIGHT\n",
                         qPrintable(parser.value(windowSize)));
            return 2;
        }
        // The constructor may have maximised the window, so that state is cleared before the
        // geometry is set.
        window.setWindowState(Qt::WindowNoState);
        window.setGeometry(0, 0, w, h);
    }
    window.show();
    if (parser.isSet(open))
        window.openAndCompile(parser.value(open));
    if (parser.isSet(processData)) {
        // Returns only after the load has finished. The recipe is applied only if loading gave no
        // messages.
        for (const std::string& m : window.processData(parser.value(processData).toStdString(),
                                                       parser.value(recipe).toStdString()))
            std::fprintf(stderr, "%s\n", m.c_str());
    }
    if (parser.isSet(run))
        window.run().runStopButtonClick();

    if (parser.isSet(screenshots)) {
        const QString dir = parser.value(screenshots);
        // Pictures are taken once the window has settled and a run started with --run ended;
        // with --run one more shows the NMR page in the middle of the run, once its second
        // block has been drawn.
        auto* poll = new QTimer(&window);
        // Shared, because the timer's function outlives this block. Starting as true without --run
        // suppresses the mid-run picture.
        auto midRunTaken = std::make_shared<bool>(!parser.isSet(run));
        QObject::connect(poll, &QTimer::timeout, &window, [&window, dir, poll, midRunTaken] {
            if (window.run().running()) {
                const auto* reception = window.run().reception();
                // At least 2, not exactly 2: the count can pass from 1 to 3 between two ticks.
                if (!*midRunTaken && reception && reception->blocksReceived() >= 2) {
                    *midRunTaken = true;
                    std::printf("%s\n", qPrintable(znmr::app::saveScreenshotOf(window, "NMR", dir,
                                                                               "nmr-during-run")));
                }
                return;
            }
            poll->stop();
            const QStringList files = znmr::app::saveScreenshots(window, dir);
            for (const QString& f : files)
                std::printf("%s\n", qPrintable(f));
            // The run is over, so closing asks nothing and writes the settings.
            window.close();
        });
        poll->start(100);
    }
    return QApplication::exec();
}
