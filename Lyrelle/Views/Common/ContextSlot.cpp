#include "Views/Common/ContextSlot.hpp"

#include "Views/Common/AppContext.hpp"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QVariant>
#include <set>
#include <unordered_map>
#include <vector>

namespace lyrelle {
namespace {

// The properties of a class of view model that its context may change: those it derives (they have
// no setter, so what the view writes stays as written) and whose change signal carries nothing (a
// signal with arguments, such as `objectNameChanged`, says what changed and is left to its own
// sender). Found once per class: some views make a view model per row.
const std::vector<QMetaProperty>& derivedProperties(const QMetaObject& meta) {
    static std::unordered_map<const QMetaObject*, std::vector<QMetaProperty>> byClass;
    const auto [found, isNew] = byClass.try_emplace(&meta);
    if (isNew) {
        for (int index = 0; index < meta.propertyCount(); ++index) {
            const QMetaProperty property = meta.property(index);
            if (!property.isWritable() && property.hasNotifySignal() &&
                property.notifySignal().parameterCount() == 0) {
                found->second.push_back(property);
            }
        }
    }
    return found->second;
}

std::vector<QVariant> valuesOf(const QObject& owner, const std::vector<QMetaProperty>& properties) {
    std::vector<QVariant> values;
    values.reserve(properties.size());
    for (const QMetaProperty& property : properties) {
        values.push_back(property.read(&owner));
    }
    return values;
}

// The change signals the owner sends while it attaches, so that none is sent twice.
class SignalsHeard : public QObject {
    Q_OBJECT

public:
    SignalsHeard(QObject& owner, const std::vector<QMetaProperty>& properties) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("heard()"));
        // Several properties often share one change signal: each is heard once.
        std::set<int> connected;
        for (const QMetaProperty& property : properties) {
            if (connected.insert(property.notifySignalIndex()).second) {
                connect(&owner, property.notifySignal(), this, slot);
            }
        }
    }

    // Of the owner's signals, by method index.
    std::set<int> indices;

private slots:
    void heard() { indices.insert(senderSignalIndex()); }
};

// The change signal of the owner's `context` property, which every view model has.
void announceContext(QObject& owner) {
    const QMetaObject& meta = *owner.metaObject();
    meta.property(meta.indexOfProperty("context")).notifySignal().invoke(&owner, Qt::DirectConnection);
}

} // namespace

AppContext* ContextSlot::get() const {
    return context_;
}

void ContextSlot::take(QObject& owner, AppContext* context, const std::function<void(AppContext&)>& attach) {
    if (context == context_) {
        return;
    }
    Q_ASSERT_X(!context_, owner.metaObject()->className(), "the context is set once");
    if (context_) {
        return;
    }
    const std::vector<QMetaProperty>& derived = derivedProperties(*owner.metaObject());
    const std::vector<QVariant> before = valuesOf(owner, derived);
    std::set<int> sent;
    {
        const SignalsHeard heard(owner, derived);
        context_ = context;
        attach(*context);
        sent = heard.indices;
    }
    announceContext(owner);
    for (std::size_t each = 0; each < derived.size(); ++each) {
        const QMetaMethod signal = derived[each].notifySignal();
        if (derived[each].read(&owner) != before[each] && sent.insert(signal.methodIndex()).second) {
            signal.invoke(&owner, Qt::DirectConnection);
        }
    }
}

} // namespace lyrelle

#include "ContextSlot.moc"
