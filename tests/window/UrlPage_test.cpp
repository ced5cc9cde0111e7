// The URL page driven by its object names, with scripted dialogs, against a
// loopback server: imports, runs, the grid, the popup menu and the export.

#include "GzipBytes.h"
#include "RecordingDialogs.h"
#include "TestHttpServer.h"
#include "core/Messages.h"
#include "core/RuleSets.h"
#include "core/Translate.h"
#include "net/CurlSession.h"
#include "proxies/Proxies.h"
#include "window/OptionValues.h"
#include "window/ResultsModel.h"
#include "window/UrlPage.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using TKind = TRecordingDialogs::TKind;

// Drives the URL page widget through the object names of its buttons, grid, menu and actions, in a
// real shown window. The fixture writes a two-rule set to a temporary directory, serves four pages
// from a loopback server, answers file prompts from the scripted dialog queue, and collects every
// log line. Tests import URL lists, run the checks, then compare grid cells, captions, colours,
// control states and exported bytes. Work that finishes in the background (sitemap import, run,
// export) is awaited with PumpUntil, which keeps the event loop turning. The curl guard has static
// storage, so it is built before any test and lives until the binary exits.
const TCurlGlobalGuard CurlGlobal;

// Options the page reads through IOptionValues; tests change Run and Keep between steps, and
// because RunSettings returns by value the page sees whatever the fields hold when it asks.
struct TFixedOptions : IOptionValues {
    TRunSettings Run;
    // False by default, so each import or paste replaces the list rather than adding to it.
    bool Keep = false;
    TRunSettings RunSettings() const override { return Run; }
    bool KeepURLsOnImport() const override { return Keep; }
};

// Receives the addresses the page asks the desktop to open.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every address handed to the desktop, in call order.
    QStringList Opened;
public slots:
    // QDesktopServices::setUrlHandler calls a slot by its name with the QUrl, so this must stay a
    // slot named Open taking a const QUrl reference.
    void Open(const QUrl& aUrl) { Opened << aUrl.toString(); }
};

// Polls aDone, letting queued events run in 5 ms slices with a 1 ms sleep in between, so results
// posted to the page are delivered while waiting. It returns true at once if the condition already
// holds and false after the deadline, which is why callers wrap it in ASSERT_TRUE or EXPECT_TRUE.
bool PumpUntil(const std::function<bool()>& aDone, int aTimeoutMs = 15000)
{
    // A steady clock, so a change of wall-clock time cannot shorten or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Two rules: the title and every h1.
const char kRuleSets[] =
    "\xEF\xBB\xBF[\r\n"
    "  {\"name\":\"Main\",\"rules\":[{\"name\":\"Title\",\"qtype\":0,\"query\":\"//title\",\"attr\":\"\",\"etype\":0},"
    "{\"name\":\"H1\",\"qtype\":0,\"query\":\"//h1\",\"attr\":\"\",\"etype\":0}]}\r\n"
    "]\r\n";

// Each test gets a fresh temporary directory, server, URL list and page. The lambdas given to the
// page read Rules and Log through this, so Page is declared last and is destroyed first; TearDown
// also resets it explicitly.
class UrlPageTest : public ::testing::Test {
protected:
    // The catalogue is loaded once for the whole suite; the language itself is chosen per test in
    // SetUp.
    static void SetUpTestSuite() { InitTranslation(CatalogueDir()); }

    void SetUp() override
    {
        // Every expected caption and message below is the Russian one, so the language is set
        // before the page is built.
        SetTranslationLanguage("ru");
        RulesFile = Dir.filePath("rules.json");
        Write(RulesFile, kRuleSets);
        // The rules must load before the page exists, since Rules is a clone of the first set and
        // the page asks for it as soon as it decides whether the run can start.
        ASSERT_TRUE(Sets.LoadFromFile(RulesFile));
        // A clone rather than a pointer into Sets, so a test can replace Rules without touching
        // the loaded sets.
        Rules = Sets.At(0)->Clone();
        // No delay between requests and three workers keep each run short enough for the 15 second
        // pump limit.
        Options.Run.RequestDelay = 0;
        Options.Run.MaxThreads = 3;
        // The pages the tests rely on: /1 yields the title and two h1 values (3 results), /2 fails
        // with 404, /3 yields a title and one h1 (2 results), and /4 loads but matches no rule.
        Server.Respond("/1", 200, "<html><head><title>One</title></head><body><h1>a</h1><h1>b</h1></body></html>");
        Server.Respond("/2", 404, "gone");
        Server.Respond("/3", 200, "<html><head><title>Three</title></head><body><h1>c</h1></body></html>");
        Server.Respond("/4", 200, "<html><body>nothing to find</body></html>");
        // Responses are registered before Start; a failed start stops the test before any page is
        // built.
        ASSERT_TRUE(Server.Start());
        MakePage();
    }
    void TearDown() override
    {
        // The page goes before the language is restored, and the language goes back to Russian
        // because the language switch test leaves English behind.
        Page.reset();
        SetTranslationLanguage("ru");
    }

    void MakePage()
    {
        // The rules getter returns Rules.get() each time it is called, so replacing Rules takes
        // effect the next time the page asks. The log callback keeps the text and drops the time.
        Page = std::make_unique<TUrlPage>(
            URLs, [this] { return Rules.get(); }, Options, Proxies, Dialogs,
            [this](const QString& aText, TDateTime) { Log << aText; }, ExeDir());
        // The two bottom tabs are added here with these object names because the run test expects
        // the page to bring tsLog to the front when a run starts.
        auto* news = new QWidget;
        news->setObjectName("tsNews");
        auto* log = new QWidget;
        log->setObjectName("tsLog");
        Page->BottomPages()->addTab(news, " Новости ");
        Page->BottomPages()->addTab(log, " Журнал ");
        // 1100 pixels is wider than the four planned column widths together (690), so nothing has
        // to be squeezed.
        Page->resize(1100, 700);
        Page->show();
        // Shortcuts and Tab navigation reach only an active window, so both exposure and
        // activation are awaited before any test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
        Page->activateWindow();
        QApplication::setActiveWindow(Page.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Page.get()));
    }

    // The temporary directory with a trailing slash; dialog requests compare their InitialDir
    // against exactly this string.
    QString ExeDir() const { return Dir.path() + "/"; }
    static void Write(const QString& aPath, const QByteArray& aBytes)
    {
        QFile file(aPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aBytes);
    }
    // The server address of page aPage, for example Url(2) is the page that answers 404.
    QString Url(int aPage) const { return QString::fromStdString(Server.Url("/" + std::to_string(aPage))); }
    // Writes one address per line with CRLF endings into urls.txt, overwriting it on every call;
    // the export test later hands this same file to the command line.
    QString UrlFile(std::initializer_list<int> aPages)
    {
        QByteArray text;
        for (int page : aPages)
            text += Url(page).toUtf8() + "\r\n";
        const QString path = Dir.filePath("urls.txt");
        Write(path, text);
        return path;
    }

    template <class T>
    T* Find(const char* aName) const
    {
        // Searches the whole widget tree under the page by object name, including the menu and its
        // actions.
        T* found = Page->findChild<T*>(QString::fromUtf8(aName));
        // A missing name is reported as a failure with the name, and null is returned.
        EXPECT_NE(found, nullptr) << aName;
        return found;
    }
    QTableView* Grid() const { return Find<QTableView>("vtURLs"); }
    QAbstractItemModel* Model() const { return Grid()->model(); }
    bool Enabled(const char* aButton) const { return Find<QPushButton>(aButton)->isEnabled(); }
    // A real mouse click, so a disabled button ignores it just as it would for a user.
    void Click(const char* aButton) { QTest::mouseClick(Find<QPushButton>(aButton), Qt::LeftButton); }
    void Key(int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier)
    {
        // After MenuStates the popup may still hold the keyboard, so pending events are handled
        // and the window is made active again before focusing the grid.
        QCoreApplication::processEvents();  // a closed popup may still hand back the keyboard
        QApplication::setActiveWindow(Page.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(Page.get()));
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key(aKey), aModifiers);
    }
    // Display text of one cell in model order; after sorting, model order is the order shown.
    QString Cell(int aRow, int aColumn) const { return Model()->index(aRow, aColumn).data().toString(); }
    QStringList Column(int aColumn) const
    {
        QStringList texts;
        // Walks the rows as they stand now, so the list reflects the current sort and any
        // deletions.
        for (int row = 0; row < Model()->rowCount(); ++row)
            texts << Cell(row, aColumn);
        return texts;
    }
    QStringList Captions() const
    {
        QStringList captions;
        // Horizontal header captions by logical index, which stays fixed even when sections are
        // dragged.
        for (int column = 0; column < Model()->columnCount(); ++column)
            captions << Model()->headerData(column, Qt::Horizontal).toString();
        return captions;
    }
    QVariant Background(int aRow, int aColumn) const
    {
        return Model()->index(aRow, aColumn).data(Qt::BackgroundRole);
    }
    // Clears the selection, then selects each given row whole through the selection model, without
    // clicking and without moving focus.
    void SelectRows(std::initializer_list<int> aRows)
    {
        Grid()->selectionModel()->clearSelection();
        for (int row : aRows)
            Grid()->selectionModel()->select(Model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index : Grid()->selectionModel()->selectedRows())
            rows.push_back(index.row());
        // Sorted so comparisons do not depend on the order in which the selection model reports
        // rows.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Clicks the middle of the section at its current viewport position, so it still hits the
    // right column after sections move; a header click is what sorts and moves the arrow.
    void ClickHeader(int aColumn)
    {
        QHeaderView* header = Grid()->horizontalHeader();
        const int x = header->sectionViewportPosition(aColumn) + header->sectionSize(aColumn) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    void ImportText(std::initializer_list<int> aPages)
    {
        // The answer is queued before the click, since the open dialog takes it from the queue at
        // once.
        Dialogs.FileAnswers.push_back(UrlFile(aPages));
        Click("btImportURLs4TXT");
    }
    // Runs with the button (or the given menu item) and waits for the end of the run.
    void RunToEnd(const char* aMenuItem = nullptr)
    {
        // A menu action is triggered directly, so the popup need not be open.
        if (aMenuItem)
            Find<QAction>(aMenuItem)->trigger();
        else
            Click("btRunRequests");
        // The run must already be running when the click returns; the pump then waits for it to
        // end.
        ASSERT_TRUE(Page->IsRunning());
        ASSERT_TRUE(PumpUntil([this] { return !Page->IsRunning(); }));
        QCoreApplication::sendPostedEvents();  // the duration line
    }
    // The enabled state of every menu item as the open menu shows it.
    std::map<QString, bool> MenuStates()
    {
        // Opening the popup emits aboutToShow before it appears, so states read here are the ones
        // the open menu shows; separators are skipped and names key the map.
        auto* menu = Find<QMenu>("pmURLs");
        menu->popup(Grid()->viewport()->mapToGlobal(QPoint(10, 10)));
        std::map<QString, bool> states;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                states[action->objectName()] = action->isEnabled();
        // Hidden before returning so the next key press goes to the grid rather than the menu.
        menu->hide();
        return states;
    }
    QByteArray ExportBytes(const QString& aName)
    {
        const QString path = Dir.filePath(aName);
        // The save dialog takes this path from the queue when the button is clicked.
        Dialogs.FileAnswers.push_back(path);
        Click("btExport");
        EXPECT_TRUE(PumpUntil([this] { return !Page->IsExporting(); }));  // written on its own thread
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << aName.toStdString();
        // If no file was written, the open fails and the returned bytes are empty.
        return file.readAll();
    }

    // Holds the rules, URL lists, reports and journal; removed with the fixture, so no test sees
    // another's files.
    QTemporaryDir Dir;
    QString RulesFile;
    TScrapRuleSets Sets;
    TTestHttpServer Server;
    TURLTaskInfoList URLs;
    std::unique_ptr<TScrapRuleSet> Rules;
    TFixedOptions Options;
    TProxies Proxies;
    TRecordingDialogs Dialogs;
    QStringList Log;
    std::unique_ptr<TUrlPage> Page;
};

}  // namespace

// Checks the page as built, before any URL is loaded.
TEST_F(UrlPageTest, EmptyPage_ControlsCaptionsColumnsAndStates)
{
    const std::pair<const char*, const char*> buttons[] = {
        {"btRunRequests", "Проверить URL"},          {"btAbortRequests", "Отмена"},
        {"btInsertURLs4Clip", "Вставить из буфера"}, {"btImportURLs4TXT", "Импорт URL из txt..."},
        {"btImportURLs4XML", "Импорт URL из xml..."}, {"btExport", "Экспорт..."},
    };
    for (const auto& [name, caption] : buttons)
        EXPECT_EQ(Find<QPushButton>(name)->text(), QString::fromUtf8(caption)) << name;
    // With no URLs the run button and the export are off; the three import ways stay on.
    EXPECT_FALSE(Enabled("btRunRequests"));  // no URL yet
    EXPECT_FALSE(Enabled("btAbortRequests"));
    EXPECT_TRUE(Enabled("btInsertURLs4Clip"));
    EXPECT_TRUE(Enabled("btImportURLs4TXT"));
    EXPECT_TRUE(Enabled("btImportURLs4XML"));
    EXPECT_FALSE(Enabled("btExport"));
    EXPECT_FALSE(Find<QWidget>("pProgress")->isVisible());
    EXPECT_EQ(Page->Caption(), " Список URL ");

    EXPECT_EQ(Captions(), (QStringList{"№", "URL", "Код ответа", "Результаты"}));
    QHeaderView* header = Grid()->horizontalHeader();
    const int widths[] = {45, 480, 85, 80};
    const Qt::Alignment captionAlignment[] = {Qt::AlignCenter, Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                              Qt::AlignCenter};
    // Each section must be at least its planned width and at least caption plus sort arrow, and at
    // most 40 pixels beyond whichever is larger. For instance a 70 px caption with a 12 px arrow
    // in the 85 px column allows 85 to 125.
    for (int column = 0; column < 4; ++column) {
        // The planned widths, widened only where this font would cut a caption
        // or leave no room for the sort arrow beside it.
        const int arrow = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
        const int caption = header->fontMetrics().horizontalAdvance(Captions()[column]);
        EXPECT_GE(header->sectionSize(column), widths[column]) << column;
        EXPECT_GE(header->sectionSize(column), caption + arrow) << column;
        EXPECT_LE(header->sectionSize(column), std::max(widths[column], caption + arrow + 40)) << column;
        EXPECT_EQ(Model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  captionAlignment[column]) << column;
    }
    EXPECT_TRUE(header->sectionsMovable());
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(Grid()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(Grid()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(Grid()->showGrid());
    // Minimum and maximum widths.
    header->resizeSection(1, 10);
    // Shrinking below the limit clamps to 50 pixels.
    EXPECT_EQ(header->sectionSize(1), 50);
    header->resizeSection(2, 5000);
    // Growing beyond the limit clamps to 1000 pixels; the next resize checks the same floor on
    // another column.
    EXPECT_EQ(header->sectionSize(2), 1000);
    header->resizeSection(2, 10);
    EXPECT_EQ(header->sectionSize(2), 50);

    const std::pair<const char*, QKeySequence> items[] = {
        {"miPaste4Clipboard", QKeySequence("Ctrl+V")}, {"miCheckSelected", QKeySequence("Ctrl+R")},
        {"miCheckWErrors", QKeySequence()},            {"miDeleteURL", QKeySequence(Qt::Key_Delete)},
        {"miOpenInBrowser", QKeySequence("Ctrl+B")},
    };
    QStringList names;
    for (QAction* action : Find<QMenu>("pmURLs")->actions())
        names << (action->isSeparator() ? QString("-") : action->objectName());
    EXPECT_EQ(names, (QStringList{"miPaste4Clipboard", "miCheckSelected", "miCheckWErrors", "miDeleteURL", "-",
                                  "miOpenInBrowser"}));
    for (const auto& [name, shortcut] : items)
        EXPECT_EQ(Find<QAction>(name)->shortcut(), shortcut) << name;

    // Tab goes from the grid through the enabled buttons.
    Key(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // With no URLs the run and abort buttons are disabled, so the first focus stop after the grid
    // is the paste button.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "btInsertURLs4Clip");
}

TEST_F(UrlPageTest, TextImport_DialogRowsCaptionLogAndMissingFile)
{
    // Three distinct addresses, so the log counts 3 added, 0 duplicates and 0 lines without an
    // address.
    ImportText({1, 2, 3});
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    const TFileDialogRequest& request = Dialogs.Calls[0].File;
    EXPECT_EQ(Dialogs.Calls[0].Kind, TKind::OpenFile);
    EXPECT_EQ(request.Title, "Укажите текстовый файл для импорта URL");
    EXPECT_EQ(request.Filter, "Текстовые файлы|*.txt");
    EXPECT_EQ(request.InitialDir, ExeDir());
    EXPECT_EQ(Column(0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Column(1), (QStringList{Url(1), Url(2), Url(3)}));
    // Only the URL column has a tooltip; the number column has none.
    EXPECT_EQ(Model()->index(0, 1).data(Qt::ToolTipRole).toString(), Url(1));  // the hint over column 1
    EXPECT_FALSE(Model()->index(0, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(Page->Caption(), " Список URL (3) ");
    EXPECT_EQ(Log, QStringList{"Данные загружены: добавлено URL: 3, пропущено повторов: 0, пропущено строк без адреса: 0"});
    EXPECT_TRUE(Enabled("btRunRequests"));

    // A cancelled dialog and a missing file change nothing.
    Click("btImportURLs4TXT");
    Dialogs.FileAnswers.push_back(Dir.filePath("missing.txt"));
    Click("btImportURLs4TXT");
    EXPECT_EQ(Dialogs.Texts(TKind::Warning), QStringList{"Файл с данными для импорта не найден!"});
    // Neither attempt adds a log line or touches the three rows.
    EXPECT_EQ(Model()->rowCount(), 3);
    EXPECT_EQ(Log.size(), 1);

    // Without rules there is nothing to run.
    Rules = std::make_unique<TScrapRuleSet>();
    Page->UpdateRunControls();
    EXPECT_FALSE(Enabled("btRunRequests"));
}

TEST_F(UrlPageTest, SitemapImport_FilesAddressesGzipAndIndexes)
{
    // Builds a urlset document listing the given addresses.
    const auto urlSet = [](const QStringList& aUrls) {
        QByteArray xml = "<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
        for (const QString& url : aUrls)
            xml += "<url><loc>" + url.toUtf8() + "</loc></url>";
        return xml + "</urlset>";
    };
    // Builds a sitemap index whose entries are server addresses of the given paths.
    const auto index = [this](std::initializer_list<const char*> aPaths) {
        QByteArray xml = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
        for (const char* path : aPaths)
            xml += "<sitemap><loc>" + QByteArray::fromStdString(Server.Url(path)) + "</loc></sitemap>";
        return xml + "</sitemapindex>";
    };
    Server.Respond("/map.xml", 200, urlSet({Url(1), Url(2)}).toStdString(), "application/xml");
    // The same format compressed with gzip, listing only page 3.
    Server.Respond("/map.xml.gz", 200, GzipBytes(urlSet({Url(3)})).toStdString(), "application/gzip");
    // The index lists a path the server does not serve between two that it does, so importing this
    // address yields pages 1 to 3 and one warning.
    Server.Respond("/index.xml", 200, index({"/map.xml", "/missing.xml", "/map.xml.gz"}).toStdString(),
                   "application/xml");
    Write(Dir.filePath("sitemap.xml"), urlSet({Url(1), Url(2)}));
    // A gzip file whose name alone does not say gzip to the page; its duplicate and its
    // non-address give the counts 1 added, 1 duplicate, 1 without address.
    Write(Dir.filePath("pages-sitemap.xml.gz"), GzipBytes(urlSet({Url(4), Url(4), "not an address"})));
    // A local index naming the server files, compressed one first, so the rows come out as page 3,
    // then pages 1 and 2.
    Write(Dir.filePath("index.xml"), index({"/map.xml.gz", "/map.xml"}));

    const struct {
        const char* Name;
        QString Source;
        QStringList URLs;
        const char* LogLine;
        int Warnings;
    } cases[] = {
        {"plain file", Dir.filePath("sitemap.xml"), {Url(1), Url(2)}, "добавлено URL: 2, пропущено повторов: 0, пропущено строк без адреса: 0", 0},
        {"gzip file of any name", Dir.filePath("pages-sitemap.xml.gz"), {Url(4)}, "добавлено URL: 1, пропущено повторов: 1, пропущено строк без адреса: 1", 0},
        {"index file", Dir.filePath("index.xml"), {Url(3), Url(1), Url(2)}, "добавлено URL: 3, пропущено повторов: 0, пропущено строк без адреса: 0", 0},
        {"typed address", QString::fromStdString(Server.Url("/map.xml")), {Url(1), Url(2)}, "добавлено URL: 2, пропущено повторов: 0, пропущено строк без адреса: 0", 0},
        {"address of an index", QString::fromStdString(Server.Url("/index.xml")), {Url(1), Url(2), Url(3)}, "добавлено URL: 3, пропущено повторов: 0, пропущено строк без адреса: 0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Dialogs and log are cleared per case, so after the loop only the last case's warnings
        // remain; that is the address-of-an-index case whose warning the check below reads.
        Dialogs.Clear();
        Log.clear();
        // The spy exists before the click so every progress update of this import is counted.
        QSignalSpy progress(Find<QProgressBar>("ProgressBar"), &QProgressBar::valueChanged);
        Dialogs.FileAnswers.push_back(c.Source);
        Click("btImportURLs4XML");
        ASSERT_EQ(Dialogs.Calls.size(), 1u);
        const TFileDialogRequest& request = Dialogs.Calls[0].File;
        EXPECT_EQ(request.Title, "Укажите карту сайта для импорта URL: файл или адрес");
        EXPECT_EQ(request.Filter, "Карта сайта|*.xml;*.xml.gz|Все файлы|*");
        EXPECT_EQ(request.InitialDir, ExeDir());
        EXPECT_TRUE(request.AcceptsAddress);
        ASSERT_TRUE(PumpUntil([this] { return !Page->IsImporting(); }));
        // Keep is false, so each import replaces the list and the column equals exactly the case's
        // addresses.
        EXPECT_EQ(Column(1), c.URLs);
        EXPECT_GE(progress.count(), 1);
        EXPECT_FALSE(Find<QWidget>("pProgress")->isVisible());  // hidden again at the end
        EXPECT_EQ(Log, QStringList{QStringLiteral("Данные загружены: ") + c.LogLine});
        EXPECT_EQ(Dialogs.Count(TKind::Warning), c.Warnings);
    }
    EXPECT_TRUE(Dialogs.Texts(TKind::Warning)[0].contains(QString::fromStdString(Server.Url("/missing.xml"))));

    // A file that does not parse, or is no sitemap, keeps the list.
    const QString broken = Dir.filePath("broken.xml");
    Write(broken, "<urlset><url>");
    const QString other = Dir.filePath("feed.xml");
    Write(other, "<feed/>");
    // Both end in one warning that names the source, while the three rows of the last case stay.
    for (const QString& source : {broken, other}) {
        Dialogs.Clear();
        Dialogs.FileAnswers.push_back(source);
        Click("btImportURLs4XML");
        ASSERT_TRUE(PumpUntil([this] { return !Page->IsImporting(); }));
        ASSERT_EQ(Dialogs.Count(TKind::Warning), 1);
        EXPECT_TRUE(Dialogs.Texts(TKind::Warning)[0].startsWith("Не удалось прочитать карту сайта " + source + ": "));
        EXPECT_EQ(Model()->rowCount(), 3);
    }
}

TEST_F(UrlPageTest, SitemapImport_TheWindowStaysFreeAndCancelStopsIt)
{
    // Server.Stall keeps /slow.xml from answering, so the import stays in progress while the
    // controls are checked.
    Server.Stall("/slow.xml");
    ImportText({1});
    Dialogs.FileAnswers.push_back(QString::fromStdString(Server.Url("/slow.xml")));
    Click("btImportURLs4XML");
    // Waiting for the request to reach the server proves the import is in flight; the following
    // processEvents lets the page apply its busy state.
    ASSERT_TRUE(PumpUntil([this] { return Server.RequestCount() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Page->IsImporting());
    EXPECT_TRUE(Find<QWidget>("pProgress")->isVisible());
    EXPECT_TRUE(Enabled("btAbortRequests"));
    for (const char* name : {"btRunRequests", "btInsertURLs4Clip", "btImportURLs4TXT", "btImportURLs4XML"})
        EXPECT_FALSE(Enabled(name)) << name;
    // The abort button also ends an import.
    Click("btAbortRequests");
    ASSERT_TRUE(PumpUntil([this] { return !Page->IsImporting(); }));
    EXPECT_EQ(Column(1), QStringList{Url(1)});  // nothing was imported, nothing lost
    EXPECT_TRUE(Dialogs.Texts(TKind::Warning).isEmpty());
    EXPECT_TRUE(Enabled("btImportURLs4XML"));
    EXPECT_TRUE(Enabled("btRunRequests"));
    EXPECT_FALSE(Enabled("btAbortRequests"));
}

TEST_F(UrlPageTest, Paste_CtrlVAndTheLimitOf5000)
{
    QByteArray text;
    // 6000 distinct addresses, 1000 over the limit.
    for (int i = 0; i < 6000; ++i)
        text += "http://a.example/" + QByteArray::number(i) + "\r\n";
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Model()->rowCount(), 5000);
    // One information box for the cut, and the log counts only the 5000 added.
    EXPECT_EQ(Dialogs.Texts(TKind::Information), QStringList{"Ограничение: не более 5 000 URL"});
    EXPECT_EQ(Page->Caption(), " Список URL (5000) ");
    EXPECT_EQ(Log, QStringList{"Данные вставлены из буфера обмена: добавлено URL: 5000, пропущено повторов: 0, "
                               "пропущено строк без адреса: 0"});

    // Keep URLs on import continues the numbers.
    Options.Keep = true;
    // With the list already full, keeping it leaves no room for one more address, so rows stay at
    // 5000 and a second information box appears.
    QGuiApplication::clipboard()->setText("http://b.example/1");
    Click("btInsertURLs4Clip");
    EXPECT_EQ(Model()->rowCount(), 5000);
    EXPECT_EQ(Dialogs.Count(TKind::Information), 2);
    Options.Keep = false;
    // Without Keep the paste replaces the whole list with the single address.
    Click("btInsertURLs4Clip");
    EXPECT_EQ(Column(1), QStringList{"http://b.example/1"});
}

TEST_F(UrlPageTest, Run_CodesCountsColoursColumnsAndControls)
{
    ImportText({1, 2, 3});
    // The spy is connected before the click so both state changes of the run are caught.
    QSignalSpy running(Page.get(), &TUrlPage::RunningChanged);
    Click("btRunRequests");
    // The busy state is already in place when the click returns, before any page has answered.
    EXPECT_TRUE(Find<QWidget>("pProgress")->isVisible());
    EXPECT_FALSE(Enabled("btRunRequests"));
    EXPECT_TRUE(Enabled("btAbortRequests"));
    EXPECT_FALSE(Enabled("btInsertURLs4Clip"));
    EXPECT_FALSE(Enabled("btImportURLs4TXT"));
    EXPECT_FALSE(Enabled("btImportURLs4XML"));
    EXPECT_FALSE(Enabled("btExport"));
    EXPECT_EQ(Page->BottomPages()->currentWidget()->objectName(), "tsLog");
    ASSERT_TRUE(PumpUntil([this] { return !Page->IsRunning(); }));
    QCoreApplication::sendPostedEvents();

    // One result column per value: the title gives one, and h1 gives two because page 1 has two h1
    // elements.
    EXPECT_EQ(Captions(), (QStringList{"№", "URL", "Код ответа", "Результаты", "Title #1", "H1 #1", "H1 #2"}));
    EXPECT_EQ(Column(2), (QStringList{"200", "404", "200"}));
    // Result counts per row: 3 for page 1, none for the 404, 2 for page 3.
    EXPECT_EQ(Column(3), (QStringList{"3", "", "2"}));
    EXPECT_EQ(Column(4), (QStringList{"One", "", "Three"}));
    EXPECT_EQ(Column(6), (QStringList{"b", "", ""}));
    // The new result columns open 100 pixels wide.
    EXPECT_EQ(Grid()->horizontalHeader()->sectionSize(5), 100);
    const QColor green(12, 206, 107), red(245, 165, 165);
    // A 200 code cell is green, while the URL cell of the same row has no background.
    EXPECT_EQ(Background(0, 2).value<QColor>(), green);
    EXPECT_FALSE(Background(0, 1).isValid());
    // A failed row is red in every column, result columns included.
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(Background(1, column).value<QColor>(), red) << column;

    EXPECT_FALSE(Find<QWidget>("pProgress")->isVisible());
    // The bar ends at the number of checked URLs.
    EXPECT_EQ(Find<QProgressBar>("ProgressBar")->value(), 3);
    EXPECT_TRUE(Enabled("btRunRequests"));
    EXPECT_FALSE(Enabled("btAbortRequests"));
    EXPECT_TRUE(Enabled("btExport"));
    ASSERT_EQ(running.count(), 2);
    EXPECT_TRUE(running[0][0].toBool());
    EXPECT_FALSE(running[1][0].toBool());
    EXPECT_TRUE(Log.contains("Проверка запущена"));
    // Two pages answered 200 and one 404; a local run rounds to 0 seconds.
    EXPECT_EQ(Log.last(), "Проверка завершена за 0 сек.: успешно 2, с ошибками 1");

    // An import disables the export again.
    QGuiApplication::clipboard()->setText("http://b.example/1");
    // Any change of the list takes the export away until the next run.
    Click("btInsertURLs4Clip");
    EXPECT_FALSE(Enabled("btExport"));
}

TEST_F(UrlPageTest, Run_ArrivingResultsRepaintTheirOwnRowOnly)
{
    // Row 1 is selected before the run so the end of the test can show nothing moved it.
    ImportText({1, 2, 3});
    SelectRows({1});
    std::vector<std::pair<int, int>> changed;  // row ranges of dataChanged
    QObject::connect(Model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) { changed.emplace_back(a.row(), b.row()); });
    QSignalSpy resets(Model(), &QAbstractItemModel::modelReset);
    QSignalSpy moves(Model(), &QAbstractItemModel::layoutChanged);
    RunToEnd();
    // All rows when the old results go and at the end; one row per finished page.
    ASSERT_EQ(changed.size(), 5u);
    EXPECT_EQ(changed.front(), std::make_pair(0, 2));
    EXPECT_EQ(changed.back(), std::make_pair(0, 2));
    for (size_t i = 1; i + 1 < changed.size(); ++i)
        EXPECT_EQ(changed[i].first, changed[i].second);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});  // nothing moved
}

// After the run page 1 has title One, page 3 title Three, and pages 2 and 4 have no title.
TEST_F(UrlPageTest, Sort_ResultColumnBothWaysStableAndTheArrow)
{
    ImportText({1, 2, 3, 4});
    RunToEnd();
    SelectRows({0});  // page 1
    ClickHeader(4);   // Title #1, ascending: empty cells last, equal ones keep their order
    // Ascending: One, Three, then the two empty cells in their previous order.
    EXPECT_EQ(Column(0), (QStringList{"1", "3", "2", "4"}));
    EXPECT_EQ(Grid()->horizontalHeader()->sortIndicatorSection(), 4);
    EXPECT_EQ(Grid()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // Page 1 is still on row 0 after the sort, and so is the selection.
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});  // the selection follows its row
    SelectRows({3});  // page 4
    ClickHeader(4);  // descending: empty cells stay last
    // Descending puts Three before One; pages 2 and 4 stay after them.
    EXPECT_EQ(Column(0), (QStringList{"3", "1", "2", "4"}));
    EXPECT_EQ(Grid()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(SelectedRows(), std::vector<int>{3});
    ClickHeader(3);  // another column flips again: ascending by count
    // Pages 2 and 4 have no values and come before page 3 (2 values) and page 1 (3 values),
    // keeping their previous relative order.
    EXPECT_EQ(Column(0), (QStringList{"2", "4", "3", "1"}));

    // A dragged column keeps its index: the export still writes index order.
    Grid()->horizontalHeader()->moveSection(4, 0);
    EXPECT_EQ(Grid()->horizontalHeader()->logicalIndex(0), 4);
    const QByteArray report = ExportBytes("sorted.csv");
    // Columns are written in logical order even though Title was moved first, while rows follow
    // the current sort, which starts with page 2.
    EXPECT_TRUE(report.startsWith("№;URL;Код ответа;Результаты;Title #1;H1 #1;H1 #2\r\n2;"));
}

TEST_F(UrlPageTest, Recheck_ErrorsAndSelectedURLs)
{
    ImportText({1, 2, 3});
    RunToEnd();
    // Requests counted so far, so each recheck is measured by the requests it adds.
    const size_t before = Server.RequestCount();
    // Page 2 now succeeds, so a recheck of errors turns its row green with title Two.
    Server.Respond("/2", 200, "<html><head><title>Two</title></head></html>");
    RunToEnd("miCheckWErrors");
    // Only the one failed page is requested again.
    EXPECT_EQ(Server.RequestCount(), before + 1);
    EXPECT_EQ(Column(2), (QStringList{"200", "200", "200"}));
    EXPECT_EQ(Column(4), (QStringList{"One", "Two", "Three"}));  // the others kept their results
    EXPECT_EQ(Dialogs.Count(TKind::Error), 0);

    // Ctrl+R checks the selected rows; the others lose their results.
    SelectRows({0, 2});
    Key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(Page->IsRunning());
    ASSERT_TRUE(PumpUntil([this] { return !Page->IsRunning(); }));
    // Two requests for the two selected rows, while row 1 has its result cleared.
    EXPECT_EQ(Server.RequestCount(), before + 3);
    EXPECT_EQ(Column(2), (QStringList{"200", "", "200"}));
}

TEST_F(UrlPageTest, Delete_RenumbersSelectsTheNeighbourAndDisablesTheExport)
{
    ImportText({1, 2, 3, 4});
    RunToEnd();
    ASSERT_TRUE(Enabled("btExport"));
    // Pages 2 and 3 are deleted out of four.
    SelectRows({1, 2});
    Key(Qt::Key_Delete);
    EXPECT_EQ(Column(0), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(1), (QStringList{Url(1), Url(4)}));
    EXPECT_EQ(Column(2), (QStringList{"", ""}));  // every result dropped
    // Page 4 moved up to row 1, right after where the last deleted row was, and is selected.
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});  // the row after the last deleted one
    EXPECT_EQ(Page->Caption(), " Список URL (2) ");
    EXPECT_FALSE(Enabled("btExport"));
    EXPECT_EQ(Model()->columnCount(), 7);  // the result columns stay until the next run
}

TEST_F(UrlPageTest, HideURLsWithoutResults_RemovesLoadedPagesWithoutValues)
{
    // Set before the run because the page reads run settings when it starts.
    Options.Run.HideURLsWithoutResults = true;
    // Four lines with page 4 twice give three rows: pages 1, 4 and 2.
    ImportText({1, 4, 2, 4});  // the duplicate is skipped
    ASSERT_EQ(Model()->rowCount(), 3);
    RunToEnd();
    // Page 4 loaded but matched nothing and is removed; page 2 failed and stays.
    EXPECT_EQ(Column(1), (QStringList{Url(1), Url(2)}));  // the failed page stays
    EXPECT_EQ(Column(0), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(2), (QStringList{"200", "404"}));
    EXPECT_EQ(Page->Caption(), " Список URL (2) ");
    EXPECT_TRUE(Enabled("btExport"));
}

TEST_F(UrlPageTest, MenuRules_AtOpeningAndForShortcuts)
{
    // With an empty clipboard and no URLs, paste, check, delete and open are all off.
    QGuiApplication::clipboard()->clear();
    auto states = MenuStates();
    EXPECT_FALSE(states["miPaste4Clipboard"]);
    EXPECT_FALSE(states["miCheckSelected"]);
    EXPECT_FALSE(states["miDeleteURL"]);
    EXPECT_FALSE(states["miOpenInBrowser"]);

    ImportText({1, 2});
    // With URLs and clipboard text present, every item is enabled.
    QGuiApplication::clipboard()->setText("http://b.example/");
    states = MenuStates();
    for (const auto& [name, enabled] : states)
        EXPECT_TRUE(enabled) << name.toStdString();

    // During a run only opening in the browser stays, and the shortcuts do nothing either.
    Server.Stall("/2");
    Click("btRunRequests");
    states = MenuStates();
    EXPECT_FALSE(states["miPaste4Clipboard"]);
    EXPECT_FALSE(states["miCheckSelected"]);
    EXPECT_FALSE(states["miCheckWErrors"]);
    EXPECT_FALSE(states["miDeleteURL"]);
    EXPECT_TRUE(states["miOpenInBrowser"]);
    SelectRows({0});
    // Delete and paste shortcuts are ignored during the run, so the two rows remain.
    Key(Qt::Key_Delete);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Model()->rowCount(), 2);

    // Cancelling: the page waits for the stalled transfer, which ends at once.
    Click("btAbortRequests");
    // The abort button goes off at once, but the run lasts until the stalled transfer ends.
    EXPECT_FALSE(Enabled("btAbortRequests"));
    EXPECT_FALSE(MenuStates()["miPaste4Clipboard"]);  // still running
    ASSERT_TRUE(PumpUntil([this] { return !Page->IsRunning(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Log.contains("Отмена проверки..."));
    // Nothing from a cancelled run can be exported.
    EXPECT_FALSE(Enabled("btExport"));  // a cancelled run exports nothing
    Key(Qt::Key_V, Qt::ControlModifier);
    // Once the run is over the paste works again and replaces the list.
    EXPECT_EQ(Column(1), QStringList{"http://b.example/"});
}

TEST_F(UrlPageTest, OpenInBrowser_TheSelectedURLsInDisplayOrder)
{
    TUrlRecorder recorder;
    // Routes every http open to the recorder instead of a browser; it is unset before the checks
    // so no later test inherits it.
    QDesktopServices::setUrlHandler("http", &recorder, "Open");
    ImportText({1, 2, 3});
    Key(Qt::Key_B, Qt::ControlModifier);  // nothing selected: nothing opened
    EXPECT_TRUE(recorder.Opened.isEmpty());
    // Selected out of order; the page opens them in the order the grid shows.
    SelectRows({2, 0});
    Key(Qt::Key_B, Qt::ControlModifier);
    QDesktopServices::unsetUrlHandler("http");
    EXPECT_EQ(recorder.Opened, (QStringList{Url(1), Url(3)}));
}

TEST_F(UrlPageTest, Export_DialogAndTheSameBytesAsTheCommandLineReport)
{
    ImportText({1, 2, 3});
    RunToEnd();
    // The same run as the command-line check below: pages 1 to 3 with three workers.
    const QByteArray report = ExportBytes("report.csv");
    const TFileDialogRequest& request = Dialogs.Calls.back().File;
    EXPECT_EQ(Dialogs.Calls.back().Kind, TKind::SaveFile);
    EXPECT_EQ(request.Title, "Укажите файл для экспорта");
    EXPECT_EQ(request.Filter, "CSV|*.csv|XLSX|*.xlsx|JSON Lines|*.jsonl");
    EXPECT_EQ(request.InitialDir, ExeDir());
    // The suggested file name in the save dialog.
    EXPECT_EQ(request.FileName, "scraper-report.csv");
    EXPECT_EQ(Log.last(), "Отчет записан в файл " + Dir.filePath("report.csv") + ": строк 3");

    const QString cliReport = Dir.filePath("cli.csv");
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LANGUAGE makes the command line write the same Russian captions the page uses.
    environment.insert("LANGUAGE", "ru");
    cli.setProcessEnvironment(environment);
    // Reads the urls.txt written by ImportText and the same rules file; its journal goes to the
    // temporary directory.
    cli.start(QStringLiteral(TOLLMARSH_CLI_PATH),
              {"check", "--urls", Dir.filePath("urls.txt"), "--rules", RulesFile, "--threads", "3", "--out", cliReport,
               "--journal", Dir.filePath("cli-run.sqlite")});
    ASSERT_TRUE(cli.waitForFinished(30000));
    // One of the three pages returns 404, so the command line ends with exit code 1; its error
    // output is shown on failure.
    EXPECT_EQ(cli.exitCode(), 1) << cli.readAllStandardError().toStdString();  // one page failed
    QFile expected(cliReport);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(report, expected.readAll());

    // Exporting again replaces the file; an impossible path gets the error box and
    // leaves what is there.
    EXPECT_EQ(ExportBytes("report.csv"), report);
    // A path below an existing file cannot be created, so this export fails.
    Dialogs.FileAnswers.push_back(Dir.filePath("report.csv/inside.csv"));
    Click("btExport");
    ASSERT_TRUE(PumpUntil([this] { return !Page->IsExporting(); }));
    EXPECT_TRUE(Enabled("btExport"));  // a failed write leaves the export available
    ASSERT_EQ(Dialogs.Count(TKind::Error), 1);
    EXPECT_TRUE(Dialogs.Texts(TKind::Error)[0].startsWith("Невозможно создать файл экспорта!\n"));  // and the system's reason
    EXPECT_FALSE(Log.last().contains("inside.csv"));  // only a written report is logged
    QFile kept(Dir.filePath("report.csv"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), report);
    // No answer is queued, so the dialog is cancelled and no second error appears.
    Click("btExport");  // a cancelled dialog writes nothing
    EXPECT_EQ(Dialogs.Count(TKind::Error), 1);
}

TEST_F(UrlPageTest, LanguageSwitch_FixedCaptionsPageCaptionAndTheNextExport)
{
    ImportText({1, 2});
    RunToEnd();
    // The language is switched first and the change event is sent by hand; both spies exist before
    // it is sent.
    SetTranslationLanguage("en");
    QEvent change(QEvent::LanguageChange);
    QSignalSpy captions(Model(), &QAbstractItemModel::headerDataChanged);
    QSignalSpy caption(Page.get(), &TUrlPage::CaptionChanged);
    QApplication::sendEvent(Page.get(), &change);
    EXPECT_GE(captions.count(), 1);
    // The four fixed captions are translated.
    EXPECT_EQ(Captions().mid(0, 4), (QStringList{"No.", "URL", "Response code", "Results"}));
    EXPECT_EQ(Captions().mid(4), (QStringList{"Title #1", "H1 #1", "H1 #2"}));  // rule names stay
    // The page caption changes once, to the English text with the row count.
    ASSERT_EQ(caption.count(), 1);
    EXPECT_EQ(Page->Caption(), " URL list (2) ");
    QHeaderView* header = Grid()->horizontalHeader();
    EXPECT_GE(header->sectionSize(2), header->fontMetrics().horizontalAdvance("Response code"));  // not cut
    // An export after the switch uses the English captions.
    EXPECT_TRUE(ExportBytes("en.csv").startsWith("No.;URL;Response code;Results;Title #1;H1 #1;H1 #2\r\n"));
}

TEST_F(UrlPageTest, CloseDuringARun_WaitsForWorkersAndKeepsFinishedTasks)
{
    // Pages 2 and 3 never answer, so the run cannot finish by itself.
    Server.Stall("/2");
    Server.Stall("/3");
    ImportText({1, 2, 3});
    Click("btRunRequests");
    // Waits until page 1 has its result and all three requests have reached the server.
    ASSERT_TRUE(PumpUntil([this] { return URLs.GetByNum(1)->TaskResults != nullptr && Server.RequestCount() >= 3; }));
    const auto started = std::chrono::steady_clock::now();
    Page->StopRun();
    // StopRun must return within five seconds although two transfers are still open.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(Page->IsRunning());
    // Page 1 keeps its 200; the stalled rows have no code.
    EXPECT_EQ(Column(2), (QStringList{"200", "", ""}));  // the finished task is kept
    EXPECT_FALSE(Enabled("btExport"));
    EXPECT_TRUE(Log.last().startsWith("Проверка завершена за"));

    // Destroying the page in the middle of a run is safe as well.
    Click("btRunRequests");
    // Six requests means all three of the second run have arrived on top of the first three.
    ASSERT_TRUE(PumpUntil([this] { return Server.RequestCount() >= 6; }));
    Page.reset();
    // After the page is destroyed no message receiver remains.
    EXPECT_EQ(MessageReceiver(), nullptr);
    // The URL list belongs to the fixture and keeps its three entries.
    EXPECT_EQ(URLs.Count(), 3);
}

#include "UrlPage_test.moc"
