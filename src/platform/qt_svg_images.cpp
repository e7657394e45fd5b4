// SVG as the plugin's one image format: a static plugin of the box's own
// that hands over to Qt's libqsvg (qt_svg_images.hpp).
#include "qt_svg_images.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageIOPlugin>
#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <QtPlugin>

namespace {

// Qt's own SVG reader, the one image format the box's icons need (KDE's
// icon themes are SVG; PNG, which its icon cache holds, Qt reads itself),
// loaded when an icon is first read.
class SvgImages : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "qt_svg_images.json")

public:
    static inline QString file; // Qt's plugin, where Qt would have found it

    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        QImageIOPlugin* svg = qt_svg();
        return svg != nullptr ? svg->capabilities(device, format) : Capabilities{};
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        QImageIOPlugin* svg = qt_svg();
        return svg != nullptr ? svg->create(device, format) : nullptr;
    }

private:
    static QImageIOPlugin* qt_svg()
    {
        static QPluginLoader loader{file};
        return qobject_cast<QImageIOPlugin*>(loader.instance());
    }
};

} // namespace

// Defined by moc (QT_STATICPLUGIN), as for any static plugin.
extern const QStaticPlugin qt_static_plugin_SvgImages();

void read_svg_images_alone()
{
    for (const QString& folder : QCoreApplication::libraryPaths()) {
        const QString svg = folder + "/imageformats/libqsvg.so";
        if (QFileInfo::exists(svg)) {
            SvgImages::file = svg;
            break;
        }
    }
    QCoreApplication::setLibraryPaths({});
    qRegisterStaticPluginFunction(qt_static_plugin_SvgImages());
}

#include "qt_svg_images.moc"
