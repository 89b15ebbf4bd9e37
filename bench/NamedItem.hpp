#pragma once

#include <QQuickItem>
#include <QString>

namespace lyrelle::bench {

// The first item named `name` among `root` and its visual children, depth first.
inline QQuickItem* namedItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = namedItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace lyrelle::bench
