#pragma once
// A user's data file (the rule-set file, the proxies file) that start-up could
// not read completely is never written over: it is written only when what it
// holds was changed, and only after the file itself was copied aside as
// "<name>.bak" ("<name>.1.bak", ... when that name is taken).

#include <QByteArray>
#include <QString>

class TFileGuard {
public:
    enum TWrite { gwWritten, gwKept, gwFailed };

    // After the load: aProblem is empty when the file was read completely or
    // does not exist; aReadForm is what writing the lists as read would give.
    void Loaded(const QString& aFileName, const QString& aProblem, const QByteArray& aReadForm);
    bool Damaged() const { return !FProblem.isEmpty(); }
    QString Problem() const { return FProblem; }
    QString FileName() const { return FFileName; }

    // Writes aBytes to the file through a temporary copy. A damaged file whose
    // content did not change is kept as it is (gwKept); a changed one is
    // copied aside first (aBackup: the copy's name) and then written. Nothing is
    // written when the copy fails. After a write the file counts as whole.
    TWrite Write(const QByteArray& aBytes, QString& aBackup, bool bOwnerOnly = false);

private:
    QString FFileName;
    QString FProblem;
    QByteArray FReadForm;
};

// The first free name of "<name>.bak", "<name>.1.bak", "<name>.2.bak", ...
QString FreeBackupName(const QString& aFileName);
