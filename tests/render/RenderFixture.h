#pragma once
// What the rendering tests share: the browser's presence, the network
// namespace they run in, and the check that no browser process is left.

#include "TestHttpServer.h"
#include "render/BrowserProcess.h"
#include "render/ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

// The temporary folder of this test program: the browsers it starts keep
// their profiles there, and their processes carry it in their environment.
inline const QByteArray& OwnTempRoot()
{
    static const QByteArray root = [] {
        QByteArray path = QDir::tempPath().toLocal8Bit() + "/tm-render-tests-XXXXXX";
        if (!mkdtemp(path.data()))
            return QByteArray();
        setenv("TMPDIR", path.constData(), 1);
        std::atexit([] { rmdir(OwnTempRoot().constData()); });
        return path;
    }();
    return root;
}

// Browser processes of this test program (Debian's chromium keeps its
// executables in /usr/lib/chromium): a browser another program runs on the
// same machine is not counted.
inline int BrowserProcessesLeft()
{
    const QByteArray mark = "=" + OwnTempRoot() + "/";
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray status = stat.readAll();
        if (status.mid(status.lastIndexOf(')') + 2, 1) == "Z")
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        if (!exe.startsWith(QStringLiteral("/usr/lib/chromium/")))
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().contains(mark))
            ++count;
    }
    return count;
}

#define SKIP_WITHOUT_BROWSER()                                                                  \
    do {                                                                                        \
        if (FindBrowserProgram().isEmpty())                                                     \
            GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh test installs it)"; \
        if (const char* netns = std::getenv("TOLLMARSH_RENDER_NETNS");                          \
            !netns || std::string(netns) != "1")                                               \
            GTEST_SKIP() << "no network namespace of its own could be made (unshare -n)";      \
    } while (false)

class TRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(OwnTempRoot().isEmpty());
        SKIP_WITHOUT_BROWSER();
        ASSERT_TRUE(Server.Start());
    }
    void TearDown() override
    {
        Server.Stop();
        // Whatever a test did, it leaves no browser behind.
        EXPECT_EQ(BrowserProcessesLeft(), 0);
    }

    TTestHttpServer Server;
};

// A page whose list a script builds after a timer from JSON of the same server.
inline const char* kScriptListPage = R"(<!DOCTYPE html><html><head><title>shop</title></head><body>
<ul id="list"></ul>
<script>
setTimeout(function () {
  fetch('/items.json').then(function (r) { return r.json(); }).then(function (items) {
    var list = document.getElementById('list');
    items.forEach(function (name) {
      var li = document.createElement('li'); li.className = 'item'; li.textContent = name; list.appendChild(li);
    });
  });
}, 200);
</script></body></html>)";
inline const char* kScriptListItems = R"(["alpha","beta","gamma"])";
