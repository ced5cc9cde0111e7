/*
 * Presents the proxy list as a two-column table that reads each cell straight from the referenced
 * TProxies. The row count the view knows is cached in FRows and is brought back in line with the
 * list only by Refill. RowChanged and Retranslate announce in-place edits and caption changes
 * without a reset.
 */
#include "ProxyListModel.h"

#include "core/Translate.h"
#include "proxies/Proxies.h"

TProxyListModel::TProxyListModel(const TProxies& aProxies, QObject* aParent)
    : QAbstractTableModel(aParent), FProxies(aProxies), FRows(aProxies.Count())
{
}

void TProxyListModel::Refill()
{
    beginResetModel();
    // The reset bracket makes every attached view drop its indexes, so the row count may change
    // freely between begin and end.
    FRows = FProxies.Count();
    endResetModel();
}

void TProxyListModel::RowChanged(int aRow)
{
    emit dataChanged(index(aRow, 0), index(aRow, pcCount - 1));
}

void TProxyListModel::Retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, pcCount - 1);
}

int TProxyListModel::rowCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : FRows;
}

int TProxyListModel::columnCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : pcCount;
}

QVariant TProxyListModel::data(const QModelIndex& aIndex, int aRole) const
{
    // FRows may exceed the list until Refill runs, so a row past the list's current count yields
    // an empty value instead of reaching At.
    if (aRole != Qt::DisplayRole || !aIndex.isValid() || aIndex.row() >= FProxies.Count())
        return {};
    const TProxy* proxy = FProxies.At(aIndex.row());
    // Any column other than pcHostAndPort shows the credentials exactly as stored.
    return aIndex.column() == pcHostAndPort ? proxy->HostAndPort() : proxy->UserAndPws;
}

QVariant TProxyListModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aRole != Qt::DisplayRole || aOrientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
    return aSection == pcHostAndPort ? Tr("Хост:порт") : Tr("Пользователь:пароль");
}
