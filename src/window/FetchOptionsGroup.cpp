/*
 * Builds the page-fetching options group: retries, robots.txt, the error-reason column, request
 * headers and a cookie file, laid out in a grid. Each edit reports which option changed through
 * aMark. LoadSettings fills the controls from stored settings, and the getters read them back,
 * trimming the cookie path and the header lines. A red hint under the headers names the first line
 * that is not a header.
 */
#include "FetchOptionsGroup.h"

#include "NamedLabel.h"
#include "RangeSpinBox.h"
#include "core/TextUtil.h"
#include "core/Translate.h"
#include "net/RequestOptions.h"
#include "net/RetryPolicy.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TFetchOptionsGroup::TFetchOptionsGroup(IDialogs& aDialogs, std::function<void(TOption)> aMark,
                                       QString aInitialDir, QWidget* aParent)
    : QGroupBox(QStringLiteral(" Загрузка страниц "), aParent), FDialogs(aDialogs), FInitialDir(std::move(aInitialDir))
{
    setObjectName(QStringLiteral("gbFetching"));
    // Retries stay within RetriesMin to RetriesMax in steps of 1, and RetriesDefault shows until
    // settings are loaded.
    edRetries = new TRangeSpinBox(RetriesMin, RetriesMax, 1, this);
    edRetries->setObjectName(QStringLiteral("edRetries"));
    edRetries->setValue(RetriesDefault);
    cbObeyRobots = new QCheckBox(QStringLiteral("Соблюдать robots.txt"), this);
    cbObeyRobots->setObjectName(QStringLiteral("cbObeyRobots"));
    cbReasonColumn = new QCheckBox(QStringLiteral("Причина ошибки в отчете"), this);
    cbReasonColumn->setObjectName(QStringLiteral("cbReasonColumn"));
    edHeaders = new QPlainTextEdit(this);
    edHeaders->setObjectName(QStringLiteral("edHeaders"));
    edHeaders->setPlaceholderText(QStringLiteral("Accept-Language: ru-RU"));
    edHeaders->setLineWrapMode(QPlainTextEdit::NoWrap);
    edHeaders->setTabChangesFocus(true);
    // The height fits three lines of the current font plus 12 pixels.
    edHeaders->setFixedHeight(edHeaders->fontMetrics().lineSpacing() * 3 + 12);
    lbHeadersHint = new QLabel(this);
    lbHeadersHint->setObjectName(QStringLiteral("lbHeadersHint"));
    lbHeadersHint->setWordWrap(true);
    lbHeadersHint->setStyleSheet(QStringLiteral("color: #b00000"));
    // The hint stays hidden until UpdateHeadersHint finds a bad line.
    lbHeadersHint->hide();
    edCookieFile = new QLineEdit(this);
    edCookieFile->setObjectName(QStringLiteral("edCookieFile"));
    edCookieFile->setPlaceholderText(QStringLiteral("cookies.txt"));
    btCookieFile = new QPushButton(QStringLiteral("Обзор..."), this);
    btCookieFile->setObjectName(QStringLiteral("btCookieFile"));
    btCookieFile->setAccessibleName(QStringLiteral("Выбрать файл cookies"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel("lbRetries", "Повторов при временной ошибке:", edRetries, this), 0, 0);
    grid->addWidget(edRetries, 0, 1, Qt::AlignLeft);
    grid->addWidget(cbObeyRobots, 0, 3);
    grid->addWidget(cbReasonColumn, 0, 4);
    grid->addWidget(BuddyLabel("lbHeaders", "Заголовки запроса:", edHeaders, this), 1, 0, Qt::AlignTop);
    grid->addWidget(edHeaders, 1, 1, 1, 4);
    grid->addWidget(lbHeadersHint, 2, 1, 1, 4);
    grid->addWidget(BuddyLabel("lbCookieFile", "Файл cookies:", edCookieFile, this), 3, 0);
    auto* cookieRow = new QHBoxLayout;
    cookieRow->addWidget(edCookieFile, 1);
    cookieRow->addWidget(btCookieFile);
    grid->addLayout(cookieRow, 3, 1, 1, 4);
    // Column 2 is an empty spacer at least 30 pixels wide, and column 4 takes the spare width.
    grid->setColumnMinimumWidth(2, 30);
    grid->setColumnStretch(4, 1);

    // aMark is copied into each lambda, so it stays valid for the group's life.
    connect(edRetries, &QSpinBox::valueChanged, this, [aMark] { aMark(TOption::Retries); });
    connect(cbObeyRobots, &QCheckBox::toggled, this, [aMark] { aMark(TOption::ObeyRobots); });
    connect(edHeaders, &QPlainTextEdit::textChanged, this, [this, aMark] {
        if (!FLoading)  // the stored text shown again is no change
            aMark(TOption::RequestHeaders);
        UpdateHeadersHint();
    });
    connect(edCookieFile, &QLineEdit::textChanged, this, [aMark] { aMark(TOption::CookieFile); });
    connect(cbReasonColumn, &QCheckBox::toggled, this, [aMark] { aMark(TOption::ReasonColumn); });
    connect(btCookieFile, &QPushButton::clicked, this, [this] { btCookieFileClick(); });
}

void TFetchOptionsGroup::LoadSettings(const TStoredSettings& s)
{
    // Only the headers are shielded by FLoading; the other setters can still trigger aMark when
    // the value differs.
    edRetries->setValue(s.Retries);
    cbObeyRobots->setChecked(s.ObeyRobots);
    FLoading = true;
    // Stored headers are joined one per line; the textChanged handler still refreshes the hint.
    edHeaders->setPlainText(s.RequestHeaders.join(QLatin1Char('\n')));
    FLoading = false;
    edCookieFile->setText(s.CookieFile);
    cbReasonColumn->setChecked(s.ReasonColumn);
}

int TFetchOptionsGroup::Retries() const { return edRetries->value(); }
bool TFetchOptionsGroup::ObeyRobots() const { return cbObeyRobots->isChecked(); }
QString TFetchOptionsGroup::CookieFile() const { return edCookieFile->text().trimmed(); }
bool TFetchOptionsGroup::ReasonColumn() const { return cbReasonColumn->isChecked(); }

QStringList TFetchOptionsGroup::Headers() const
{
    QStringList headers;
    // Blank lines are dropped and the others trimmed, so "  X-A: 1 " becomes "X-A: 1".
    for (const QString& line : SplitTextLines(edHeaders->toPlainText()))
        if (const QString header = line.trimmed(); !header.isEmpty())
            headers << header;
    return headers;
}

void TFetchOptionsGroup::UpdateHeadersHint()
{
    const QStringList lines = SplitTextLines(edHeaders->toPlainText());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (!line.isEmpty() && !IsHeaderLine(line)) {
            lbHeadersHint->setText(
                Tr("Строка %1 не имеет вида «Имя: значение»; с ней проверка не запустится").arg(i + 1));
            lbHeadersHint->show();
            return;
        }
    }
    lbHeadersHint->clear();
    lbHeadersHint->hide();
}

void TFetchOptionsGroup::changeEvent(QEvent* aEvent)
{
    // The hint is rebuilt on a language change, so its Tr text follows the new language.
    if (aEvent->type() == QEvent::LanguageChange)
        UpdateHeadersHint();
    QGroupBox::changeEvent(aEvent);
}

void TFetchOptionsGroup::btCookieFileClick()
{
    TFileDialogRequest request;
    request.Title = Tr("Укажите файл cookies");
    // The filter joins the translated description and the pattern with a bar.
    request.Filter = Tr("Файлы cookies") + QStringLiteral("|*.txt");
    request.InitialDir = FInitialDir;
    const QString fileName = FDialogs.OpenFileName(request);
    // An empty result leaves the field unchanged; a chosen name fires textChanged and so aMark.
    if (!fileName.isEmpty())
        edCookieFile->setText(fileName);
}
