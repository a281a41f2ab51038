// The skeleton both Office servers are built on: the state of one application with its open
// workbooks or documents, the base of every object of a server, which answers no call once
// its application has quit, and the members the two applications and their collections
// share: Visible, Quit, the collection and the active item, Add and Count.
#pragma once

#include "Automation.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::office::server {

// How a server differs in the members both have. Texts are UTF-8.
struct Traits {
    // Named in the error of a call after Quit: "Excel".
    const char* serverName;
    // The application's members for its collection and its active item: "Workbooks",
    // "ActiveWorkbook".
    const char* collection;
    const char* activeItem;
    // The error of asking for the active item while none is open, before the member's name.
    const char* noActiveItem;
    // Word's Quit takes SaveChanges and the rest and ignores them; Excel's takes none.
    bool quitTakesArguments;
};

// What every object of one application shares. Item is what its collection holds (a
// workbook, a document). A server's model derives from it and gives its Traits as kTraits.
template <class ItemType> struct State {
    using Item = ItemType;

    bool visible = false;
    bool quit = false;
    std::vector<std::shared_ptr<Item>> open;
    std::shared_ptr<Item> active;
};

// The errors of a call after Quit and of asking for the active item with none open.
[[noreturn]] void refuseAfterQuit(const Traits& traits, const std::string& member);
[[noreturn]] void refuseNoActiveItem(const Traits& traits, const std::string& member);

// The base of a server's objects: a share of the model, and the refusal of every call once
// the application has quit.
template <class ModelType> class ServerObject : public Object {
public:
    using Model = ModelType;

    explicit ServerObject(std::shared_ptr<Model> model)
        : m_model(std::move(model))
    {
    }

    Variant invoke(const std::string& member, InvokeKind kind, const Arguments& args) override
    {
        if (m_model->quit) {
            refuseAfterQuit(Model::kTraits, member);
        }
        return Object::invoke(member, kind, args);
    }

protected:
    // A get without arguments that answers a new object of the model: ObjectType made from the
    // model and the rest.
    template <class ObjectType, class... Rest>
    Variant newObject(const std::string& member, const Arguments& args, const Rest&... rest) const
    {
        expectNone(member, args);
        return Variant(std::make_shared<ObjectType>(m_model, rest...));
    }

    // The single argument of a put as a number, refused below low or above high.
    double numberBetween(const std::string& member, const Arguments& args, double low, double high) const
    {
        const double value = single(member, args).toDouble();
        if (value < low || value > high) {
            badArguments(member);
        }
        return value;
    }

    std::shared_ptr<Model> m_model;
};

// The application object, with a model of its own. Base is the server's object base, made
// from the model alone; CollectionObject is made from the model, ItemObject from the model
// and an item.
template <class Base, class CollectionObject, class ItemObject> class Application : public Base {
public:
    Application()
        : Base(std::make_shared<typename Base::Model>())
    {
    }
    std::string typeName() const override { return "Application"; }

protected:
    using Item = typename Base::Model::Item;
    using Members = typename Base::Members;
    static constexpr const Traits& kTraits = Base::Model::kTraits;

    // The members every application has, then the server's own.
    static Members applicationMembers(std::initializer_list<typename Base::Member> own)
    {
        Members table{
            Base::member("Visible", Base::Put, &Application::setVisible),
            Base::member("Visible", Base::Get, &Application::visible),
            Base::member(kTraits.collection, Base::Get, &Application::collection),
            Base::member(kTraits.activeItem, Base::Get, &Application::activeObject),
            Base::member("Quit", Base::Method, &Application::quit),
        };
        table.insert(table.end(), own);
        return table;
    }

    // The active item, for a member that needs one.
    const std::shared_ptr<Item>& activeItem(const std::string& member) const
    {
        if (!this->m_model->active) {
            refuseNoActiveItem(kTraits, member);
        }
        return this->m_model->active;
    }

    // What else the server lets go of when it quits.
    virtual void quitting() {}

private:
    Variant setVisible(const std::string& member, const Arguments& args)
    {
        this->m_model->visible = this->single(member, args).toBoolean();
        return {};
    }

    Variant visible(const std::string& member, const Arguments& args)
    {
        this->expectNone(member, args);
        return Variant(this->m_model->visible);
    }

    Variant collection(const std::string& member, const Arguments& args)
    {
        return this->template newObject<CollectionObject>(member, args);
    }

    Variant activeObject(const std::string& member, const Arguments& args)
    {
        this->expectNone(member, args);
        return Variant(std::make_shared<ItemObject>(this->m_model, activeItem(member)));
    }

    // Every item goes unsaved, and the objects answer no more calls.
    Variant quit(const std::string& member, const Arguments& args)
    {
        if (!kTraits.quitTakesArguments) {
            this->expectNone(member, args);
        }
        this->m_model->quit = true;
        this->m_model->open.clear();
        this->m_model->active.reset();
        quitting();
        return {};
    }
};

// The application's collection: Add, which the server defines, and Count. Base is the
// server's object base; ItemObject is made from the model and an item.
template <class Base, class ItemObject> class Collection : public Base {
public:
    using Base::Base;

protected:
    using Item = typename Base::Model::Item;
    using Members = typename Base::Members;

    // Add's last step: item joins the open ones as the active one, and its object is the
    // answer.
    Variant open(std::shared_ptr<Item> item)
    {
        this->m_model->open.push_back(item);
        this->m_model->active = item;
        return Variant(std::make_shared<ItemObject>(this->m_model, std::move(item)));
    }

private:
    const Members& members() const override
    {
        static const Members table{
            Base::member("Add", Base::Method, &Collection::add),
            Base::member("Count", Base::Get, &Collection::count),
        };
        return table;
    }

    virtual Variant add(const std::string& member, const Arguments& args) = 0;

    Variant count(const std::string& member, const Arguments& args)
    {
        this->expectNone(member, args);
        return Variant(static_cast<int>(this->m_model->open.size()));
    }
};

} // namespace tarvel::office::server
