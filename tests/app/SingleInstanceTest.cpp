// One program per user, with two real processes of the program itself: a
// second start hands its file over to the running one and ends at once; the
// running one opens the file. Each process gets a private home, runtime and
// temporary folder, so the test never meets a program the user runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <csignal>
#include <filesystem>

#include "AppFixture.h"
#include "support/Harness.h"

namespace {

// The program beside the test programs' folder (build/test/kiv).
QString ProgramPath() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../kiv");
}

class SingleInstanceProcesses : public kivtest::QtTest {
protected:
    SingleInstanceProcesses() {
        for (const char* folder : {"home", "config", "runtime", "tmp", "first", "second"})
            std::filesystem::create_directories(harness.TempPath(folder));
        std::filesystem::permissions(harness.TempPath("runtime"),
                                     std::filesystem::perms::owner_all);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
        environment_.insert("HOME", QString::fromStdString(harness.TempPath("home")));
        environment_.insert("XDG_CONFIG_HOME", QString::fromStdString(harness.TempPath("config")));
        environment_.insert("XDG_RUNTIME_DIR", QString::fromStdString(harness.TempPath("runtime")));
        environment_.insert("TMPDIR", QString::fromStdString(harness.TempPath("tmp")));
        environment_.insert("LSAN_OPTIONS", "suppressions=" KIV_TEST_SOURCE_DIR "/lsan.supp");
        environment_.remove("KIV_EXIT_WHEN_READY");
    }
    ~SingleInstanceProcesses() override {
        for (QProcess* p : {&first, &second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    void Launch(QProcess& process, const std::string& folder, const QStringList& arguments) {
        process.setProcessEnvironment(environment_);
        process.setWorkingDirectory(QString::fromStdString(harness.TempPath(folder)));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(ProgramPath(), arguments);
    }

    // The running program listens once its socket is there.
    bool WaitForListening(int timeoutMs) {
        QDir tmp(QString::fromStdString(harness.TempPath("tmp")));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            for (const QFileInfo& entry : tmp.entryInfoList(QDir::System | QDir::Files))
                if (entry.fileName().startsWith("LBKIVClass-") &&
                    !entry.fileName().endsWith(".lock"))
                    return true;
            if (first.state() == QProcess::NotRunning) return false;
            QThread::msleep(20);
        }
        return false;
    }

    kivtest::Harness harness;
    QProcessEnvironment environment_;
    QProcess first;
    QProcess second;
};

TEST_F(SingleInstanceProcesses, ASecondStartHandsItsFileToTheRunningProgram) {
    if (!QFileInfo(ProgramPath()).isExecutable())
        GTEST_SKIP() << "no program at " << ProgramPath().toStdString();
    // The show lies in the second start's folder, named relative to it.
    std::string show = harness.TempPath("second/Show.kiv");
    listtest::WriteFile(show, apptest::CuesFile("Show", {"One", "Two"}));

    Launch(first, "first", {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(WaitForListening(60000)) << first.readAll().toStdString();

    Launch(second, "second", {"Show.kiv"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // A termination request ends the first as File Exit does; what it
    // writes at its end shows the file it opened.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
    QSettings settings(QString::fromStdString(harness.TempPath("config/Lumbrik/KIV.conf")),
                       QSettings::IniFormat);
    EXPECT_EQ(settings.value("Recent File List/File1").toString().toStdString(),
              std::filesystem::canonical(show).string());
    EXPECT_EQ(settings.value("Environment/AppUnstableState").toString(), "0");
}

}  // namespace
