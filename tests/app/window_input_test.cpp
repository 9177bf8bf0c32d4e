// The window handles input while the link is busy: key presses posted from another thread
// every 5 ms are handled within 50 ms while the longest example listing is transferred, while
// a run starts (the receiver's settings, 50 ms per command, and the pulser's settling) and
// while an array run steps from point to point. The spectrometer is the simulated one on a
// virtual clock that lets its time pass in real time, so the transfer's millisecond per line
// and the array step's pause last as long as on the real pulser.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDevice>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "app/main_window.h"
#include "simulator/spectrometer.h"

using znmr::app::MainWindow;
using znmr::app::MainWindowOptions;

namespace {

using namespace std::chrono_literals;

// Virtual time that passes as fast as real time: every sleep moves the virtual clock and waits
// as long. The numbers all come from the virtual clock.
class PacedClock final : public znmr::link::Clock {
public:
    std::chrono::nanoseconds now() const override { return virtual_.now(); }
    void sleepFor(std::chrono::nanoseconds d) override {
        virtual_.advance(d);
        std::this_thread::sleep_for(d);
    }

private:
    znmr::link::VirtualClock virtual_;
};

// Posts a key press to the target every 5 ms from a thread of its own, and records how long
// each waited before the window handled it. A main thread that sleeps or busy-waits lets them
// wait as long.
class InputProbe final : public QObject {
public:
    explicit InputProbe(QWidget* target) : target_(target) { target_->installEventFilter(this); }
    ~InputProbe() override { stop(); }

    void start() {
        // The keyboard the events name is made here, on the main thread, once.
        QInputDevice::primaryKeyboard();
        elapsed_.start();
        running_ = true;
        poster_ = std::thread([this] {
            while (running_) {
                {
                    std::lock_guard lock(mutex_);
                    posted_.push_back(elapsed_.nsecsElapsed());
                }
                QCoreApplication::postEvent(
                    target_, new QKeyEvent(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier));
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    void stop() {
        running_ = false;
        if (poster_.joinable())
            poster_.join();
        QCoreApplication::sendPostedEvents(target_, QEvent::KeyPress);
    }
    int handled() const { return handled_; }
    double longestWaitMs() const { return longest_ / 1e6; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F35) {
            qint64 posted = 0;
            {
                std::lock_guard lock(mutex_);
                if (!posted_.empty()) {
                    posted = posted_.front();
                    posted_.pop_front();
                }
            }
            longest_ = std::max(longest_, elapsed_.nsecsElapsed() - posted);
            ++handled_;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* target_;
    QElapsedTimer elapsed_;
    std::atomic<bool> running_{false};
    std::thread poster_;
    std::mutex mutex_;
    std::deque<qint64> posted_;
    qint64 longest_ = 0;
    int handled_ = 0;
};

} // namespace

class WindowInputTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    MainWindowOptions options() const {
        MainWindowOptions o;
        o.iniFile = dir.filePath("nmr.ini").toStdString();
        o.clock = std::make_shared<PacedClock>();
        o.backend = "simulator";
        return o;
    }
    // A program of one short scan of 64 points.
    QString quickProgram(const QString& name) const {
        const QString gates = QString(ZNMR_SOURCE_DIR) + "/examples/spectrometer.gates";
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(("uses = " + gates +
                 ";\nTIME T90 = 5u;\nAUX PD = 1m;\nAUX NA = 1;\nAUX AL = 64;\nAUX DW = 10u;\n"
                 "start\ninit\npulse(T90; TX)\npulse(1u; RX)\nrelax\n")
                    .toUtf8());
        return path;
    }
    static std::size_t listingLines(const QString& file) {
        znmr::TnmrPPG ppg(3, file.toStdString());
        if (ppg.loadFromFile(file.toStdString()) != 0)
            return 0;
        ppg.compile();
        std::size_t n = 0;
        for (const auto& channel : ppg.compiledPPG)
            n += channel.size();
        return ppg.compiled ? n : 0;
    }

private slots:
    void theLongestExampleTransfersWhileTheWindowTakesInput() {
        // The example with the longest listing.
        const QDir examples(QString(ZNMR_SOURCE_DIR) + "/examples");
        QString longest;
        std::size_t most = 0;
        for (const QString& name : examples.entryList({"*.ppg"}, QDir::Files))
            if (const std::size_t n = listingLines(examples.filePath(name)); n > most) {
                most = n;
                longest = examples.filePath(name);
            }
        QVERIFY(most >= 40);

        MainWindow w(options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(!w.station().transferring()); // the start-up lines
        InputProbe probe(w.statusBar());
        probe.start();
        QElapsedTimer transfer;
        transfer.start();
        QVERIFY(w.openAndCompile(longest));
        QTRY_VERIFY_WITH_TIMEOUT(!w.station().transferring(), 10000);
        const qint64 lasted = transfer.elapsed();
        probe.stop();
        // A millisecond per line: long enough that a window waiting for it would show.
        QVERIFY2(lasted >= static_cast<qint64>(most), qPrintable(QString::number(lasted)));
        QVERIFY(probe.handled() >= 5);
        QVERIFY2(probe.longestWaitMs() < 50, qPrintable(QString::number(probe.longestWaitMs())));
    }

    void aRunStartsWhileTheWindowTakesInput() {
        const QString path = quickProgram("start.ppg");
        MainWindow w(options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.openAndCompile(path));
        QTRY_VERIFY(!w.station().transferring());
        const std::size_t terminalBefore = w.station().receiver().terminal().lines().size();

        InputProbe probe(w.statusBar());
        probe.start();
        QElapsedTimer start;
        start.start();
        w.run().runStopButtonClick();
        // Run returns at once; the scans begin once the receiver has its settings and the
        // pulser has settled.
        QVERIFY2(start.elapsed() < 50, qPrintable(QString::number(start.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(w.run().reception() != nullptr, 5000);
        const qint64 lasted = start.elapsed();
        probe.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!w.run().running(), 10000);

        // The six settings commands, 50 ms each, then the pulser's 100 ms: long enough that a
        // window waiting for them would show.
        QVERIFY2(lasted >= 6 * 50 + 100, qPrintable(QString::number(lasted)));
        // Each command reached the terminal with its reply: the prompt line it was typed on
        // and the reply's line.
        QVERIFY(w.station().receiver().terminal().lines().size() >= terminalBefore + 6);
        QVERIFY(probe.handled() >= 5);
        QVERIFY2(probe.longestWaitMs() < 50, qPrintable(QString::number(probe.longestWaitMs())));
    }

    void anArrayRunStepsWhileTheWindowTakesInput() {
        const QString path = quickProgram("quick.ppg");

        MainWindow w(options());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.openAndCompile(path));
        QTRY_VERIFY(!w.station().transferring());
        QCOMPARE(w.arrayPanel().setLinearArray("T90", "2", znmr::TUnitOfTime::microSeconds, "1",
                                               znmr::TUnitOfTime::microSeconds, "4"),
                 std::nullopt);
        QTRY_VERIFY(!w.station().transferring());

        w.run().runStopButtonClick();
        // From the first point's scans on; the receiver's settings before them are its own.
        QTRY_VERIFY_WITH_TIMEOUT(w.run().reception() != nullptr, 5000);
        InputProbe probe(w.statusBar());
        probe.start();
        // The caption stays "Stop" from point to point; the run flag alone drops at each end.
        QTRY_VERIFY_WITH_TIMEOUT(!w.run().running() && w.run().controls().runStopCaption == "Run",
                                 20000);
        probe.stop();
        QCOMPARE(w.run().arrayIndex(), 1);
        std::size_t records = w.run().acquiredData()->with(
            [](const znmr::TFID_2D& set) { return std::size_t{set.length_2D()}; });
        QCOMPARE(records, std::size_t{4});
        // Three steps of 200 ms each went by.
        QVERIFY(probe.handled() >= 3 * 200 / 5 / 2);
        QVERIFY2(probe.longestWaitMs() < 50, qPrintable(QString::number(probe.longestWaitMs())));
    }
};

QTEST_MAIN(WindowInputTest)
#include "window_input_test.moc"
