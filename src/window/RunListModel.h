#pragma once
// The item model of the runs dialog: one row per run file of the folder, as
// ListRunFiles gives them (newest first).

#include "runs/RunList.h"

#include <QAbstractTableModel>
#include <vector>

class TRunListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn : int { rcStarted, rcState, rcRuleSet, rcURLs, rcOk, rcFailed, rcSize, rcFile, RunColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void SetRuns(std::vector<TRunListEntry> aRuns);
    const TRunListEntry* Run(int aRow) const;
    int RowOfFile(const QString& aFileName) const;  // -1 when not listed

    int rowCount(const QModelIndex& aParent = {}) const override;
    int columnCount(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& aIndex, int aRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override;

private:
    std::vector<TRunListEntry> FRuns;
};
