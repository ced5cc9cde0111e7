/*
 * Lays items out left to right and wraps them onto further rows. One routine, Arrange, both
 * measures and places: heightForWidth runs it without moving anything, and setGeometry runs it to
 * place each item. sizeHint assumes a single row. minimumSize asks only for the largest item
 * minimum, so the bar can narrow until each item has a row to itself.
 */
#include "window/WrapLayout.h"

#include <QStyle>
#include <QWidget>

TWrapLayout::TWrapLayout(QWidget* aParent) : QLayout(aParent)
{
}

TWrapLayout::~TWrapLayout() = default;

void TWrapLayout::addItem(QLayoutItem* aItem)
{
    FItems.emplace_back(aItem);
}

int TWrapLayout::count() const
{
    return int(FItems.size());
}

QLayoutItem* TWrapLayout::itemAt(int aIndex) const
{
    return aIndex >= 0 && aIndex < count() ? FItems[size_t(aIndex)].get() : nullptr;
}

QLayoutItem* TWrapLayout::takeAt(int aIndex)
{
    if (aIndex < 0 || aIndex >= count())
        return nullptr;
    // Released before the erase so that the vector's pointer does not delete the item whose
    // ownership passes to the caller.
    QLayoutItem* item = FItems[size_t(aIndex)].release();
    FItems.erase(FItems.begin() + aIndex);
    return item;
}

int TWrapLayout::heightForWidth(int aWidth) const
{
    return Arrange(QRect(0, 0, aWidth, 0), false);
}

QSize TWrapLayout::minimumSize() const
{
    QSize size;
    for (const auto& item : FItems)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize TWrapLayout::sizeHint() const
{
    // everything on one row
    int width = 0, height = 0;
    for (const auto& item : FItems) {
        if (item->isEmpty())
            continue;
        // The gap goes only between items: widths 40 and 50 with a gap of 6 give 96, before
        // margins.
        width += (width > 0 ? Gap(Qt::Horizontal) : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void TWrapLayout::setGeometry(const QRect& aRect)
{
    QLayout::setGeometry(aRect);
    Arrange(aRect, true);
}

int TWrapLayout::Gap(Qt::Orientation aOrientation) const
{
    // An explicit spacing wins; otherwise the parent's style decides, with 6 pixels when there is
    // no parent or the metric is negative.
    if (spacing() >= 0)
        return spacing();
    const QWidget* parent = parentWidget();
    const int gap = parent ? parent->style()->pixelMetric(aOrientation == Qt::Horizontal
                                                              ? QStyle::PM_LayoutHorizontalSpacing
                                                              : QStyle::PM_LayoutVerticalSpacing,
                                                          nullptr, parent)
                           : 6;
    return gap >= 0 ? gap : 6;
}

int TWrapLayout::Arrange(const QRect& aRect, bool bApply) const
{
    const QRect area = aRect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), rowHeight = 0;
    const int hGap = Gap(Qt::Horizontal), vGap = Gap(Qt::Vertical);
    for (size_t i = 0; i < FItems.size(); ++i) {
        QLayoutItem* item = FItems[i].get();
        if (item->isEmpty())
            continue;
        // Width is capped at the row's width so one wide item still fits a row of its own; height
        // stays as hinted.
        const QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // Wraps only when the row already holds an item: in a 100-pixel area with gap 6, items 60
        // and 50 wide put the second at x 66, and 66+50 > 100 starts a new row.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + vGap;
            rowHeight = 0;
        }
        int left = x;
        // The last item is pushed to the right edge, never left of its natural place: x 40 and
        // width 30 in a 100-wide area give 70.
        if (FLastRight && i + 1 == FItems.size())
            left = qMax(x, area.right() + 1 - size.width());
        if (bApply)
            item->setGeometry(QRect(QPoint(left, y), size));
        x = left + size.width() + hGap;
        rowHeight = qMax(rowHeight, size.height());
    }
    const QMargins margins = contentsMargins();
    // Height from the content top to the last row's bottom, margins added back; with no visible
    // item it is just the margins.
    return y + rowHeight - area.y() + margins.top() + margins.bottom();
}
