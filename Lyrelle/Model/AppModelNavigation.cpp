/*
 * Leaves the current page by dropping the last route from the path.
 */
#include "Model/AppModel.hpp"

namespace lyrelle {

void AppModel::goBack() {
    if (path_.isEmpty()) {
        return;
    }
    QList<Route> shorter = path_;
    shorter.removeLast();
    setPath(shorter);
}

} // namespace lyrelle
