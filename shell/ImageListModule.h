#pragma once
// The image data module: holds the image list ImageList1 (images 340 by 30 pixels). One long-lived
// instance, created by the program body and reached through ImageListModule; main thread only.

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>

class TImageListModule : public QObject {
    Q_OBJECT
public:
    explicit TImageListModule(QObject* Parent = nullptr);

    static constexpr QSize ImageSize{340, 30};
    QList<QPixmap> ImageList1;
};

extern TImageListModule* ImageListModule;
