/*
 * Implements the dialog interface with Qt's message boxes, file dialogs and input box, each
 * parented to FParent so it is modal to that window. Callers pass file filters in a pipe-separated
 * name|pattern form, and QtFilter converts them before they reach any file dialog. The open dialog
 * can also return an http or https address typed into its name field. The export save dialog
 * reports which filter was chosen and, for one format, asks for an encoding afterwards.
 */
#include "QtDialogs.h"

#include "core/Translate.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>

void TQtDialogs::ShowWarning(const QString& aText)
{
    QMessageBox::warning(FParent, Tr("Предупреждение"), aText);
}

void TQtDialogs::ShowInformation(const QString& aText)
{
    QMessageBox::information(FParent, Tr("Информация"), aText);
}

void TQtDialogs::ShowError(const QString& aText)
{
    QMessageBox::critical(FParent, Tr("Ошибка"), aText);
}

bool TQtDialogs::AskYesNo(const QString& aCaption, const QString& aText)
{
    // No is the default button, so pressing Enter or closing the box answers false.
    return QMessageBox::question(FParent, aCaption, aText, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString TQtDialogs::QtFilter(const QString& aFilter)
{
    // The parts are read in name and pattern pairs, and a trailing unpaired part is dropped.
    // Example: "Text|*.txt;*.log|All|*" splits into four parts and becomes "Text (*.txt
    // *.log);;All (*)", because semicolons between patterns turn into the spaces Qt expects.
    const QStringList parts = aFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.append(parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') +
                       u')');
    return filters.join(QStringLiteral(";;"));
}

QString TQtDialogs::OpenFileName(const TFileDialogRequest& aRequest)
{
    // Without address support, the platform's usual dialog is used and its path is returned as is,
    // or empty on cancel.
    if (!aRequest.AcceptsAddress)
        return QFileDialog::getOpenFileName(FParent, aRequest.Title, aRequest.InitialDir,
                                            QtFilter(aRequest.Filter));
    // Qt's own dialog, whose name field can be read as typed: an address there
    // is no file of the folder shown.
    QFileDialog dialog(FParent, aRequest.Title, aRequest.InitialDir, QtFilter(aRequest.Filter));
    // findChild below needs the widget-based dialog, whose name field is a QLineEdit in its own
    // widget tree.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    QString typed;
    // If no line edit is found, typed stays empty and only a selected file can be returned.
    if (auto* name = dialog.findChild<QLineEdit*>())
        QObject::connect(name, &QLineEdit::textChanged, &dialog, [&typed](const QString& aText) { typed = aText; });
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QString address = typed.trimmed();
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return address;
    // An accepted dialog with no selection gives an empty string.
    return dialog.selectedFiles().isEmpty() ? QString() : dialog.selectedFiles().constFirst();
}

QString TQtDialogs::SaveFileName(const TFileDialogRequest& aRequest)
{
    QFileDialog dialog(FParent, aRequest.Title, aRequest.InitialDir, QtFilter(aRequest.Filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt appends this suffix only when the typed name has none.
    if (!aRequest.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(aRequest.DefaultExt);
    if (!aRequest.FileName.isEmpty())
        dialog.selectFile(aRequest.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString TQtDialogs::SaveExportFileName(const TExportFileRequest& aRequest, TExportChoice& aChoice)
{
    // Entry i of filters corresponds to the i-th name|pattern pair of parts, which is what lets
    // suffixOf index the patterns by filter number.
    const QStringList filters = QtFilter(aRequest.File.Filter).split(QStringLiteral(";;"));
    const QStringList parts = aRequest.File.Filter.split(u'|');
    // The extension a typed name without one gets: that of the chosen filter.
    auto suffixOf = [&parts](int aFilter) {
        // The pattern of filter n sits at parts[2n+1], and the suffix is its text after the last
        // dot. Example: filter 1 of "CSV|*.csv|Text|*.txt" reads parts[3], "*.txt", and gives
        // "txt".
        const qsizetype at = 2 * qsizetype(aFilter) + 1;
        return at < parts.size() ? parts[at].section(u'.', -1) : QString();
    };
    QFileDialog dialog(FParent, aRequest.File.Title, aRequest.File.InitialDir, filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A proposed filter out of range selects the nearest existing filter instead.
    const int proposed = std::clamp(aRequest.Proposed.Filter, 0, int(filters.size()) - 1);
    dialog.selectNameFilter(filters.value(proposed));
    dialog.setDefaultSuffix(suffixOf(proposed));
    // Each time the user switches filters, the default suffix switches to that filter's extension.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& aFilter) {
        dialog.setDefaultSuffix(suffixOf(int(filters.indexOf(aFilter))));
    });
    if (!aRequest.File.FileName.isEmpty())
        dialog.selectFile(aRequest.File.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Starting from the proposal keeps any fields of the choice that are not asked here.
    aChoice = aRequest.Proposed;
    // A filter text not found in the list gives -1 from indexOf, which is stored as 0.
    aChoice.Filter = std::max(int(filters.indexOf(dialog.selectedNameFilter())), 0);
    // The encoding list appears only for the filter named by EncodingFilter, and only when there
    // are encodings. Cancelling it cancels the whole save with an empty name, even though aChoice
    // already holds the new filter.
    if (aChoice.Filter == aRequest.EncodingFilter && !aRequest.Encodings.isEmpty()) {
        bool accepted = false;
        const int current = std::clamp(aRequest.Proposed.Encoding, 0, int(aRequest.Encodings.size()) - 1);
        const QString encoding = QInputDialog::getItem(FParent, aRequest.File.Title, Tr("Кодировка:"),
                                                       aRequest.Encodings, current, false, &accepted);
        if (!accepted)
            return {};
        // The item list is not editable, so the returned text is one of Encodings and indexOf
        // finds it.
        aChoice.Encoding = int(aRequest.Encodings.indexOf(encoding));
    }
    return dialog.selectedFiles().constFirst();
}

QString TQtDialogs::InputText(const QString& aCaption, const QString& aPrompt,
                              const QString& aInitialText)
{
    bool accepted = false;
    const QString text = QInputDialog::getText(FParent, aCaption, aPrompt, QLineEdit::Normal,
                                               aInitialText, &accepted);
    // On cancel the initial text comes back, so the caller sees no change.
    return accepted ? text : aInitialText;
}
