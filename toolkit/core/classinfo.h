// Class descriptions of the class layer: name, parent, constructors and published
// properties, which scripts and stored form descriptions reach by name.
//
// C++ has no run-time type information of properties, so every class that scripts see
// describes itself once:
//
//   class TThing : public TComponent {
//     VELMORA_CLASS(TThing)
//    public:
//     explicit TThing(TComponent* owner);
//     std::int32_t Size() const;  void SetSize(std::int32_t size);
//     const TNotifyEvent& OnPing() const;  void SetOnPing(TNotifyEvent handler);
//   };
//
//   // in the .cpp
//   VELMORA_DEFINE_CLASS(TThing, TComponent,
//       {Published<&TThing::Size, &TThing::SetSize>("Size"),
//        Published<&TThing::OnPing, &TThing::SetOnPing>("OnPing")},
//       {Factory<TThing, TComponent*>()})
//
// The property's kind follows from its C++ type: bool, enumerations, char, integers,
// std::int64_t, floating point, std::string, TObject-derived pointers, TSet<E>, TVariant
// and std::function (an event). A property without a setter is read-only.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <variant>
#include <vector>

namespace velmora::toolkit {

class TObject;

// A set of an enumeration's elements, as properties hold one. Elements are numbered by
// their enumeration value, which must be below 32.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> elements) {
    for (E element : elements) Include(element);
  }
  static constexpr TSet FromBits(std::uint32_t bits) {
    TSet set;
    set.bits_ = bits;
    return set;
  }
  constexpr std::uint32_t Bits() const { return bits_; }
  constexpr bool Contains(E element) const { return (bits_ >> Bit(element) & 1u) != 0; }
  constexpr void Include(E element) { bits_ |= 1u << Bit(element); }
  constexpr void Exclude(E element) { bits_ &= ~(1u << Bit(element)); }
  constexpr bool Empty() const { return bits_ == 0; }
  bool operator==(const TSet&) const = default;

 private:
  static constexpr unsigned Bit(E element) { return static_cast<unsigned>(element); }
  std::uint32_t bits_ = 0;
};

template <class T>
struct IsTSet : std::false_type {};
template <class E>
struct IsTSet<TSet<E>> : std::true_type {};

// A Variant as the class layer holds one: unassigned, Null, or a Boolean, integer, real or
// text value.
struct TVarNull {
  bool operator==(const TVarNull&) const = default;
};
using TVariant = std::variant<std::monostate, TVarNull, bool, std::int64_t, double, std::string>;

enum class TTypeKind : std::uint8_t {
  tkInteger,      // integers up to 32 bits
  tkChar,
  tkEnumeration,
  tkBool,
  tkSet,          // TSet<E>: its bits
  tkInt64,
  tkFloat,
  tkLString,      // 8-bit text
  tkClass,        // a TObject-derived pointer
  tkMethod,       // a std::function: an event
  tkVariant,
};

// The value of a property in the form its kind gives it: integers for the ordinal kinds
// and sets, long double for floats, the text, the object, the std::function in an
// std::any, the variant.
using TPropValue = std::variant<std::int64_t, long double, std::string, TObject*, std::any, TVariant>;

struct TPropInfo {
  std::string_view Name;
  TTypeKind Kind = TTypeKind::tkInteger;
  std::uint8_t Size = 0;                  // bytes of an ordinal, enumeration or set value
  const std::type_info* Type = nullptr;   // the C++ value type (events: the std::function)
  TPropValue (*Get)(const TObject& object) = nullptr;
  void (*Set)(TObject& object, const TPropValue& value) = nullptr;  // null: read-only
};

// One constructor signature of a class: a function making a new object from its arguments.
struct TFactory {
  std::type_index Signature;  // typeid(TObject*(A...))
  void (*Function)();         // TObject* (*)(A...), erased
};

class TClassInfo {
 public:
  TClassInfo(std::string_view name, const TClassInfo* parent, bool (*is_instance)(const TObject&),
             std::vector<TPropInfo> properties, std::vector<TFactory> factories);

  std::string_view Name() const { return name_; }
  const TClassInfo* Parent() const { return parent_; }
  // Whether a live object is of this class or inherits from it.
  bool IsInstance(const TObject& object) const { return is_instance_(object); }
  bool InheritsFrom(const TClassInfo& other) const;
  std::span<const TPropInfo> OwnProperties() const { return properties_; }
  // The published property of that name (case ignored), this class first, then its
  // ancestors; nullptr when none.
  const TPropInfo* FindProperty(std::string_view name) const;

  // The class's own constructor for these argument types, or nullptr (an abstract class
  // has none).
  template <class... A>
  TObject* (*FindFactory() const)(A...) {
    const std::type_index wanted(typeid(TObject*(A...)));
    for (const TFactory& factory : factories_) {
      if (factory.Signature == wanted) return reinterpret_cast<TObject* (*)(A...)>(factory.Function);
    }
    return nullptr;
  }
  // A new object of this class; EClassNotConstructible when the class has no such
  // constructor.
  template <class... A>
  TObject* Create(A... args) const {
    auto factory = FindFactory<A...>();
    if (factory == nullptr) NotConstructible();
    return factory(args...);
  }

 private:
  [[noreturn]] void NotConstructible() const;

  std::string_view name_;
  const TClassInfo* parent_;
  bool (*is_instance_)(const TObject&);
  std::vector<TPropInfo> properties_;
  std::vector<TFactory> factories_;
};

// ---------------------------------------------------------------------------------------
// Building descriptions

namespace classinfo {

// An object of another class than the property's (EInvalidCast).
[[noreturn]] void InvalidClass();

template <class T>
constexpr TTypeKind KindOf() {
  if constexpr (std::is_same_v<T, bool>) return TTypeKind::tkBool;
  else if constexpr (std::is_same_v<T, char>) return TTypeKind::tkChar;
  else if constexpr (std::is_enum_v<T>) return TTypeKind::tkEnumeration;
  else if constexpr (std::is_same_v<T, std::int64_t>) return TTypeKind::tkInt64;
  else if constexpr (std::is_integral_v<T>) return TTypeKind::tkInteger;
  else if constexpr (std::is_floating_point_v<T>) return TTypeKind::tkFloat;
  else if constexpr (std::is_same_v<T, std::string>) return TTypeKind::tkLString;
  else if constexpr (IsTSet<T>::value) return TTypeKind::tkSet;
  else if constexpr (std::is_same_v<T, TVariant>) return TTypeKind::tkVariant;
  else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_pointer_t<T>>)
    return TTypeKind::tkClass;
  else return TTypeKind::tkMethod;  // std::function
}

template <class T>
TPropValue ToProp(const T& value) {
  constexpr TTypeKind kind = KindOf<T>();
  if constexpr (kind == TTypeKind::tkSet) return static_cast<std::int64_t>(value.Bits());
  else if constexpr (kind == TTypeKind::tkFloat) return static_cast<long double>(value);
  else if constexpr (kind == TTypeKind::tkLString || kind == TTypeKind::tkVariant) return value;
  else if constexpr (kind == TTypeKind::tkClass) return static_cast<TObject*>(value);
  else if constexpr (kind == TTypeKind::tkMethod) return std::any(value);
  else if constexpr (kind == TTypeKind::tkChar) return static_cast<std::int64_t>(static_cast<unsigned char>(value));
  else return static_cast<std::int64_t>(value);
}

template <class T>
T FromProp(const TPropValue& value) {
  constexpr TTypeKind kind = KindOf<T>();
  if constexpr (kind == TTypeKind::tkSet) {
    return T::FromBits(static_cast<std::uint32_t>(std::get<std::int64_t>(value)));
  } else if constexpr (kind == TTypeKind::tkFloat) {
    return static_cast<T>(std::get<long double>(value));
  } else if constexpr (kind == TTypeKind::tkLString || kind == TTypeKind::tkVariant) {
    return std::get<T>(value);
  } else if constexpr (kind == TTypeKind::tkClass) {
    TObject* object = std::get<TObject*>(value);
    if (object == nullptr) return nullptr;
    auto* typed = dynamic_cast<T>(object);
    if (typed == nullptr) InvalidClass();
    return typed;
  } else if constexpr (kind == TTypeKind::tkMethod) {
    const std::any& any = std::get<std::any>(value);
    if (!any.has_value()) return T{};
    return std::any_cast<T>(any);
  } else if constexpr (kind == TTypeKind::tkBool) {
    return std::get<std::int64_t>(value) != 0;
  } else {
    return static_cast<T>(std::get<std::int64_t>(value));
  }
}

template <auto Getter>
struct GetterOf;
template <class C, class R, R (C::*Getter)() const>
struct GetterOf<Getter> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};

template <auto Setter>
struct SetterOf;
template <class C, class P, void (C::*Setter)(P)>
struct SetterOf<Setter> {
  using Class = C;
  using Value = std::remove_cvref_t<P>;
};

// The object as the class that declared the accessor.
template <class C, class O>
auto& As(O& object) {
  auto* typed = dynamic_cast<std::conditional_t<std::is_const_v<O>, const C*, C*>>(&object);
  if (typed == nullptr) InvalidClass();
  return *typed;
}

}  // namespace classinfo

// A published property read by Getter and, unless it is nullptr, written by Setter.
template <auto Getter, auto Setter = nullptr>
TPropInfo Published(std::string_view name) {
  using G = classinfo::GetterOf<Getter>;
  using T = typename G::Value;
  TPropInfo info;
  info.Name = name;
  info.Kind = classinfo::KindOf<T>();
  info.Size = info.Kind == TTypeKind::tkSet ? 4 : std::is_arithmetic_v<T> || std::is_enum_v<T> ? sizeof(T) : 0;
  info.Type = &typeid(T);
  info.Get = [](const TObject& object) -> TPropValue {
    const auto& typed = classinfo::As<typename G::Class>(object);
    return classinfo::ToProp<T>((typed.*Getter)());
  };
  if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
    using S = classinfo::SetterOf<Setter>;
    static_assert(std::is_same_v<typename S::Value, T> ||
                      (std::is_same_v<T, std::string> && std::is_same_v<typename S::Value, std::string_view>),
                  "a property's getter and setter take the same type");
    info.Set = [](TObject& object, const TPropValue& value) {
      auto& typed = classinfo::As<typename S::Class>(object);
      (typed.*Setter)(classinfo::FromProp<T>(value));
    };
  }
  return info;
}

// A constructor of T taking A..., for the class's description.
template <class T, class... A>
TFactory Factory() {
  TObject* (*make)(A...) = [](A... args) -> TObject* { return new T(args...); };
  return TFactory{std::type_index(typeid(TObject*(A...))), reinterpret_cast<void (*)()>(make)};
}

// The description of T: its name, its parent's description (nullptr for the root), its
// published properties and its constructors.
template <class T>
TClassInfo MakeClassInfo(std::string_view name, const TClassInfo* parent, std::vector<TPropInfo> properties,
                         std::vector<TFactory> factories) {
  return TClassInfo(
      name, parent,
      [](const TObject& object) {
        if constexpr (std::is_same_v<T, TObject>) {
          return true;
        } else {
          return dynamic_cast<const T*>(&object) != nullptr;
        }
      },
      std::move(properties), std::move(factories));
}

}  // namespace velmora::toolkit

// In the class body: the class's description and its name.
#define VELMORA_CLASS(Class)                                                                        \
 public:                                                                                           \
  static const ::velmora::toolkit::TClassInfo& StaticClassInfo();                                   \
  const ::velmora::toolkit::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }  \
  std::string_view ClassName() const override { return #Class; }                                  \
                                                                                                    \
 private:

// In a .cpp: the description of Class (published properties, then constructors).
#define VELMORA_DEFINE_CLASS(Class, Parent, ...)                                                       \
  const ::velmora::toolkit::TClassInfo& Class::StaticClassInfo() {                                     \
    static const ::velmora::toolkit::TClassInfo info = ::velmora::toolkit::MakeClassInfo<Class>(       \
        #Class, &Parent::StaticClassInfo(), __VA_ARGS__);                                              \
    return info;                                                                                       \
  }
