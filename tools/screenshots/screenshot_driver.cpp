// Shows the real main window over the folder given as the first argument (it
// stands for the executable's directory; its settings file chooses the
// language), runs a check of a small shop served on the loopback, and steps
// through the pages: the URL page after the run, the rules, the options, the
// URL page with the news; then a second check a "week later", when some prices
// changed, the runs dialog and the grid compared with the first run. At each
// it prints
// "READY <page>-<suffix> <x> <y> <w> <h>" and waits for a line on its input,
// so the caller can take the picture.
//   tm_screenshot_driver <folder> <suffix> [--dark]
// --dark gives the window a dark palette, as a dark desktop theme does.

#include "TestHttpServer.h"
#include "net/CurlSession.h"
#include "window/MainWindow.h"
#include "window/RunListModel.h"
#include "window/RunsDialog.h"
#include "window/UrlPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QPalette>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int gPriceRise = 0;  // the second check finds every third product dearer

void Settle()
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

QPalette DarkPalette()
{
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 32), text(225, 225, 225), disabled(130, 130, 130);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(110, 170, 255));
    p.setColor(QPalette::Highlight, QColor(50, 110, 190));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, disabled);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

// A small shop: product pages with a title, a price and some headings; every
// fifth page is gone.
void ServeShop(TTestHttpServer& aServer)
{
    aServer.SetFallback([](const httplib::Request& aReq, httplib::Response& aRes) {
        const int page = std::atoi(aReq.path.c_str() + std::strlen("/product/"));
        if (page % 5 == 4) {
            aRes.status = 404;
            aRes.set_content("<html><body>Not found</body></html>", "text/html");
            return;
        }
        std::string body = "<html><head><title>Lamp no. " + std::to_string(page) +
                           " - Lighting shop</title></head><body><h1>Desk lamp " + std::to_string(page) +
                           "</h1><span class=\"price\">" + std::to_string(20 + page * 3 + (page % 3 == 0 ? gPriceRise : 0)) +
                           ".90 EUR</span>";
        for (int i = 0; i < page % 3; ++i)
            body += "<h2>Option " + std::to_string(i + 1) + "</h2>";
        aRes.set_content(body + "</body></html>", "text/html; charset=utf-8");
    });
}

}  // namespace

int main(int argc, char** argv)
{
    TCurlGlobalGuard curlGlobal;
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tm_screenshot_driver <folder> <suffix> [--dark]\n");
        return 2;
    }
    const std::string suffix = argv[2];
    if (argc > 3 && std::strcmp(argv[3], "--dark") == 0) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(DarkPalette());
    }
    TTestHttpServer shop;
    ServeShop(shop);
    if (!shop.Start())
        return 1;

    TMainWindowSetup setup;
    setup.ExeDir = QString::fromLocal8Bit(argv[1]);
    TfmMain window(setup);
    window.show();
    QTimer::singleShot(300, [&] {
        auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pcPages"));
        auto* bottom = window.findChild<QTabWidget*>(QStringLiteral("pcBottom"));
        TUrlPage* urls = window.UrlPage();

        QString list;
        for (int i = 1; i <= 14; ++i)
            list += QString::fromStdString(shop.Url("/product/" + std::to_string(i))) + u'\n';
        QGuiApplication::clipboard()->setText(list);
        urls->findChild<QAbstractButton*>(QStringLiteral("btInsertURLs4Clip"))->click();
        urls->findChild<QAbstractButton*>(QStringLiteral("btRunRequests"))->click();
        while (urls->IsRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents();
        auto* grid = urls->findChild<QTableView*>(QStringLiteral("vtURLs"));
        grid->selectionModel()->select(grid->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // As a user would: the addresses are short, the values get the room.
        grid->resizeColumnToContents(1);

        // Tells the caller where the picture is and waits until it is taken.
        auto ready = [&](const char* aName, QWidget& aWidget) {
            Settle();
            // The screen's pixels: at a scale factor they are more than the window's.
            const qreal ratio = aWidget.devicePixelRatioF();
            const QRect frame = aWidget.frameGeometry();
            std::printf("READY %s-%s %d %d %d %d\n", aName, suffix.c_str(), qRound(frame.x() * ratio),
                        qRound(frame.y() * ratio), qRound(frame.width() * ratio), qRound(frame.height() * ratio));
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
        };

        // The URL page after the run (with the log), the rules, the options, the news.
        const char* names[] = {"urls", "rules", "options", "news"};
        const int pageOf[] = {0, 1, 2, 0};
        for (int step = 0; step < 4; ++step) {
            pages->setCurrentIndex(pageOf[step]);
            if (step == 3)
                bottom->setCurrentIndex(0);
            ready(names[step], window);
        }

        // A week later: the same list checked again, then compared with the first check.
        pages->setCurrentIndex(0);
        bottom->setCurrentIndex(1);
        gPriceRise = 5;
        urls->findChild<QAbstractButton*>(QStringLiteral("btRunRequests"))->click();
        while (urls->IsRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents();
        urls->findChild<QAbstractButton*>(QStringLiteral("btRuns"))->click();
        TRunsDialog* runs = urls->RunsDialog();
        while (runs->IsBusy() || runs->Model().rowCount() < 2)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        runs->SelectFile(runs->Model().Run(1)->FileName);
        runs->findChild<QAbstractButton*>(QStringLiteral("btCompareRun"))->click();
        while (runs->IsBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ready("runs", *runs);
        runs->hide();
        urls->findChild<QCheckBox*>(QStringLiteral("cbOnlyChanged"))->setChecked(true);
        ready("compare", window);
        window.close();
        app.quit();
    });
    return app.exec();
}
