#pragma once
// A layout that puts its items side by side while they fit and wraps the rest
// onto further rows, so a bar of buttons never cuts or hides one at a narrow
// width. Optionally the last item keeps to the right edge of its row.

#include <QLayout>
#include <memory>
#include <vector>

class TWrapLayout : public QLayout {
public:
    explicit TWrapLayout(QWidget* aParent = nullptr);
    ~TWrapLayout() override;

    // The last item sits at the right edge of its row (the bar's right-hand group).
    void SetLastToTheRight(bool bRight) { FLastRight = bRight; }

    void addItem(QLayoutItem* aItem) override;
    int count() const override;
    QLayoutItem* itemAt(int aIndex) const override;
    QLayoutItem* takeAt(int aIndex) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int aWidth) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& aRect) override;

private:
    int Arrange(const QRect& aRect, bool bApply) const;  // the height used
    int Gap(Qt::Orientation aOrientation) const;

    std::vector<std::unique_ptr<QLayoutItem>> FItems;  // owned, as Qt's layouts own theirs
    bool FLastRight = false;
};
