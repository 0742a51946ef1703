// Host classes in expressions: members of class values (methods, properties, the default
// array property), constructors through class names, casts between classes and
// interfaces, nil assignments, interface methods and the late-bound members of Variants.
// Each use becomes a call of a generated host procedure (classes.h).
#include <algorithm>
#include <utility>

#include "engine/compiler/codegen.h"

namespace velmora::engine::compiler {

namespace {

using E = ErrorCode;

// Resolves aliases before reading the base code, so an alias of a class or interface type is
// treated like the type itself; a null type, or an alias that leads to none, gives 0.
TypeCode CodeOf(TPSType* type) {
  type = FollowAlias(type);
  return type != nullptr ? type->BaseTypeCode : 0;
}

bool IsClassType(TPSType* type) { return CodeOf(type) == Code(BaseType::tcClass); }
bool IsInterfaceType(TPSType* type) { return CodeOf(type) == Code(BaseType::tcInterface); }

// The static_cast is reached only after IsInterfaceType has confirmed the kind, and any other type
// gives null, which callers below use to mean "not an interface".
TPSInterface* InterfaceOf(TPSType* type) {
  return IsInterfaceType(type) ? static_cast<TPSInterfaceType*>(FollowAlias(type))->Intf.get() : nullptr;
}

}  // namespace

// The type's number becomes a U32 data value, so a host procedure can be told at run time which
// class or target type is meant.
ValuePtr CodeGenerator::TypeIndexConstant(TPSType* type, SourcePos where) {
  return NewData(c_.FindBaseType(Code(BaseType::tcU32)), std::int64_t{TypeNumber(type)}, where);
}

// The object becomes the call's first argument, and the call's depth is kept one above the
// object's, the same rule every call here follows for its arguments.
ValuePtr CodeGenerator::MemberCall(int proc_no, ValuePtr self, SourcePos where) {
  ValuePtr call = NewCall(proc_no, where);
  call->depth = self->depth + 1;
  call->args.push_back(std::move(self));
  return call;
}

// Reads an optional [..] index list and appends it after the first `first` arguments (the object),
// then checks the count and each argument against the declared parameters in order.
CompileStatus CodeGenerator::BracketArguments(ValuePtr& call, const TPSParametersDecl& decl, std::size_t first) {
  const SourcePos where = Here();
  std::vector<ValuePtr>& args = call->args;
  // After a property without an index, a bracket belongs to the value read when its class
  // has a default property (List.Items[I]).
  const TPSCompileTimeClass* result = decl.Params.empty() ? ClassOf(decl.Result) : nullptr;
  const bool to_result = result != nullptr && result->FindDefaultProperty() != nullptr;
  // When the read value's class has a default property, the bracket is left for the caller to
  // apply to that value; this needs no parameters here, which holds since `result` is set only for
  // a declaration without them.
  if (lexer_->TokenKind() == TokOpenBlock && !to_result) {
    lexer_->NextToken();
    for (;;) {
      ValuePtr arg;
      VELMORA_TRY(Expression(arg));
      // A surplus argument is reported at its own position before it is stored, so the list never
      // grows past the declaration.
      if (args.size() - first >= decl.Params.size()) return FailAt(E::ErrInvalidNumberOfParameters, arg->pos);
      call->depth = std::max(call->depth, arg->depth + 1);
      args.push_back(std::move(arg));
      if (lexer_->TokenKind() == TokCloseBlock) break;
      if (lexer_->TokenKind() != TokComma) return Fail(E::ErrCloseBlockExpected);
      lexer_->NextToken();
    }
    lexer_->NextToken();
  }
  // A property that has parameters but no bracket fails here: a property with one index, written
  // without a bracket, leaves 0 arguments against 1 parameter.
  if (args.size() - first != decl.Params.size()) return FailAt(E::ErrInvalidNumberOfParameters, where);
  for (std::size_t i = 0; i < decl.Params.size(); ++i) VELMORA_TRY(CheckArgument(args[first + i], decl.Params[i]));
  return CompileStatus::Ok();
}

// On return `value` holds the generated call in place of the object; `ended` is set only on a
// write, once the := and its source have been read.
CompileStatus CodeGenerator::PropertyAccess(ValuePtr& value, TPSClassProperty& property, SourcePos where,
                                            bool& ended) {
  VELMORA_TRY(MakeReadable(value));
  TPSCompileTimeClass& owner = *property.Owner;
  // The read procedure first; a write replaces it once := is seen.
  ValuePtr call = MemberCall(-1, std::move(value), where);
  VELMORA_TRY(BracketArguments(call, property.Decl, 1));
  if (lexer_->TokenKind() == TokAssign) {
    if (property.Access == TPSPropertyAccess::AccessReadOnly) return Fail(E::ErrReadOnlyProperty);
    lexer_->NextToken();
    ValuePtr source;
    VELMORA_TRY(Expression(source));
    // A call with no result type cannot supply the value to be written.
    if (source->IsCall() && source->type == nullptr) return FailAt(E::ErrNoResult, source->pos);
    VELMORA_TRY(MakeReadable(source));
    VELMORA_TRY(Coerce(source, property.Decl.Result));
    call->depth = std::max(call->depth, source->depth + 1);
    // The source goes after the index arguments, so the write procedure receives the object, then
    // the indices, then the new value.
    call->args.push_back(std::move(source));
    call->proc_no = owner.PropertyWriteProc(property);
    // A write yields no value, so the call has no type.
    call->type = nullptr;
    value = std::move(call);
    ended = true;
    return CompileStatus::Ok();
  }
  // Tested only after := has been ruled out, so a write-only property fails only when it is read.
  if (property.Access == TPSPropertyAccess::AccessWriteOnly) return Fail(E::ErrWriteOnlyProperty);
  call->proc_no = owner.PropertyReadProc(property);
  call->type = property.Decl.Result;
  value = std::move(call);
  return CompileStatus::Ok();
}

// The current token is the member name: its upper-case text is used for the lookup and its raw
// text for the error message; methods are searched before properties, and a null class goes
// straight to the unknown-identifier error.
CompileStatus CodeGenerator::ClassMember(ValuePtr& value, TPSCompileTimeClass* cls, bool& ended) {
  const SourcePos where = Here();
  const std::string name(lexer_->TokenRawText());
  const std::string upper(lexer_->TokenText());
  if (cls != nullptr) {
    if (TPSClassMethod* method = cls->FindMethod(upper)) {
      lexer_->NextToken();
      VELMORA_TRY(MakeReadable(value));
      ValuePtr call = NewCall(method->Owner->MethodProc(*method), where);
      // Arguments are read before the object is inserted at the front, so the parsed list lines up
      // with the method's declared parameters.
      VELMORA_TRY(CallArguments(call, method->Decl, true));
      call->args.insert(call->args.begin(), std::move(value));
      // Depth is recomputed after the insert because the object may be deeper than every argument.
      call->depth = std::max(call->depth, call->args.front()->depth + 1);
      value = std::move(call);
      return CompileStatus::Ok();
    }
    if (TPSClassProperty* property = cls->FindProperty(upper)) {
      lexer_->NextToken();
      return PropertyAccess(value, *property, where, ended);
    }
  }
  return Fail(E::ErrUnknownIdentifier, name);
}

// Applies a class's default property directly to the value; a value that is not a class, or whose
// class has no default property, gives the period-expected error.
CompileStatus CodeGenerator::DefaultPropertyAccess(ValuePtr& value, bool& ended) {
  TPSCompileTimeClass* cls = ClassOf(value->type);
  TPSClassProperty* property = cls != nullptr ? cls->FindDefaultProperty() : nullptr;
  if (property == nullptr) return Fail(E::ErrPeriodExpected);
  return PropertyAccess(value, *property, Here(), ended);
}

// Entered with the period after the class name as the current token; the constructor is looked up
// in upper case, and the type number of the named class is inserted as the first argument, ahead
// of the parsed ones.
CompileStatus CodeGenerator::ConstructorCall(TPSType* class_type, SourcePos where, ValuePtr& out) {
  TPSCompileTimeClass* cls = ClassOf(class_type);
  if (cls == nullptr) return Fail(E::ErrClassTypeExpected);
  lexer_->NextToken();  // the period
  if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
  const std::string name(lexer_->TokenRawText());
  TPSClassConstructor* constructor = cls->FindConstructor(lexer_->TokenText());
  if (constructor == nullptr) return Fail(E::ErrUnknownIdentifier, name);
  const SourcePos at = Here();
  lexer_->NextToken();
  ValuePtr call = NewCall(constructor->Owner->MethodProc(*constructor), where);
  VELMORA_TRY(CallArguments(call, constructor->Decl, true));
  call->args.insert(call->args.begin(), TypeIndexConstant(class_type, where));
  // The object made is of the class named, whichever ancestor declared the constructor.
  call->type = class_type;
  // An abstract class is still constructed; a warning is placed at the constructor name.
  if (cls->Abstract) {
    c_.MakeWarning({}, WarningCode::WarnAbstractClassConstruction).SetCustomPosition(at.position, at.row, at.col);
  }
  out = std::move(call);
  return CompileStatus::Ok();
}

// Nil and type values are never casts; otherwise both sides, after aliases, must be class or
// interface types and must differ, so a value of the same type is left alone.
bool CodeGenerator::IsClassCast(TPSType* target, const TPSValue& operand) const {
  if (operand.kind == ValueKind::kNil || operand.kind == ValueKind::kTypeValue) return false;
  TPSType* t = FollowAlias(target);
  TPSType* s = FollowAlias(operand.type);
  const auto object_like = [](TPSType* type) { return IsClassType(type) || IsInterfaceType(type); };
  return t != s && object_like(t) && object_like(s);
}

// An interface source can be cast only to an interface target; a class source asks its class for
// the procedure that casts to the target; the call receives the operand, then the target's type
// number.
CompileStatus CodeGenerator::ClassCast(TPSType* target, ValuePtr operand, SourcePos where, ValuePtr& out) {
  TPSType* source = FollowAlias(operand->type);
  int proc_no = -1;
  if (TPSInterface* intf = InterfaceOf(source)) {
    if (!IsInterfaceType(target)) return FailAt(E::ErrTypeMismatch, where);
    proc_no = InterfaceCastProc(c_, *intf, target);
  } else {
    TPSCompileTimeClass* cls = ClassOf(source);
    if (cls == nullptr) return FailAt(E::ErrTypeMismatch, where);
    proc_no = cls->CastProc(target);
  }
  ValuePtr call = NewCall(proc_no, where);
  call->depth = operand->depth + 1;
  call->args.push_back(std::move(operand));
  call->args.push_back(TypeIndexConstant(target, where));
  call->type = target;
  out = std::move(call);
  return CompileStatus::Ok();
}

// When the target is neither interface nor class, Ok is returned with `done` false and the caller
// handles the assignment; otherwise the target must be a variable and the nil procedure call is
// evaluated at once.
CompileStatus CodeGenerator::NilAssignment(ValuePtr& target, SourcePos where, bool& done) {
  done = false;
  int proc_no = -1;
  if (TPSInterface* intf = InterfaceOf(target->type)) {
    proc_no = InterfaceNilProc(c_, *intf);
  } else if (TPSCompileTimeClass* cls = ClassOf(target->type)) {
    proc_no = cls->NilProc();
  } else {
    return CompileStatus::Ok();
  }
  if (!target->IsVariable()) return FailAt(E::ErrVariableExpected, where);
  ValuePtr call = NewCall(proc_no, where);
  call->depth = target->depth + 1;
  call->args.push_back(std::move(target));
  done = true;
  return Evaluate(*call);
}

// The period is the current token on entry; a method found with an empty name is treated as
// unknown, and the interface value is inserted as the first argument after its arguments are
// parsed.
CompileStatus CodeGenerator::InterfaceMember(ValuePtr& value) {
  TPSInterface* intf = InterfaceOf(value->type);
  lexer_->NextToken();  // the period
  if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
  const SourcePos where = Here();
  TPSInterfaceMethod* method = intf->FindMethod(lexer_->TokenText());
  if (method == nullptr || method->Name.empty()) return Fail(E::ErrUnknownIdentifier, std::string(lexer_->TokenRawText()));
  lexer_->NextToken();
  VELMORA_TRY(MakeReadable(value));
  ValuePtr call = NewCall(InterfaceMethodProc(c_, *intf, *method), where);
  VELMORA_TRY(CallArguments(call, method->Decl, true));
  call->args.insert(call->args.begin(), std::move(value));
  call->depth = std::max(call->depth, call->args.front()->depth + 1);
  value = std::move(call);
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::VariantMember(ValuePtr& value, bool& ended) {
  auto* variant = static_cast<TPSVariantType*>(FollowAlias(value->type));
  lexer_->NextToken();  // the period
  if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
  const SourcePos where = Here();
  // The member is passed by the name the lexer read, without an upper-case lookup, since nothing
  // is resolved at compile time.
  const std::string name(lexer_->TokenRawText());  // as written: the automation object decides
  lexer_->NextToken();
  auto list = MakeValue(ValueKind::kArray);
  list->pos = Here();
  // The first NextToken skips the opening bracket, so an empty list such as () is accepted and
  // consumes only the closing token.
  const auto read_list = [&](PascalToken close, ErrorCode missing) -> CompileStatus {
    lexer_->NextToken();
    if (lexer_->TokenKind() == close) {
      lexer_->NextToken();
      return CompileStatus::Ok();
    }
    for (;;) {
      ValuePtr arg;
      VELMORA_TRY(Expression(arg));
      list->depth = std::max(list->depth, arg->depth + 1);
      list->args.push_back(std::move(arg));
      // range_ends is kept the same length as args, with one empty entry per element.
      list->range_ends.emplace_back();
      if (lexer_->TokenKind() == close) break;
      if (lexer_->TokenKind() != TokComma) return Fail(missing);
      lexer_->NextToken();
    }
    lexer_->NextToken();
    return CompileStatus::Ok();
  };
  if (lexer_->TokenKind() == TokOpenBlock) {
    VELMORA_TRY(read_list(TokCloseBlock, E::ErrCloseBlockExpected));
  } else if (lexer_->TokenKind() == TokOpenRound) {
    VELMORA_TRY(read_list(TokCloseRound, E::ErrCloseRoundExpected));
  }
  bool setter = false;
  // After :=, the assigned value is added as the last element and the call is marked as a setter.
  if (lexer_->TokenKind() == TokAssign) {
    lexer_->NextToken();
    ValuePtr source;
    VELMORA_TRY(Expression(source));
    list->depth = std::max(list->depth, source->depth + 1);
    list->args.push_back(std::move(source));
    list->range_ends.emplace_back();
    setter = true;
  }
  ValuePtr elements = std::move(list);
  // All elements, the assigned value included, are coerced together to the parameter type the
  // dispatcher takes.
  VELMORA_TRY(Coerce(elements, variant->DynamicInvokeParamType(c_)));
  VELMORA_TRY(MakeReadable(value));
  ValuePtr call = NewCall(variant->DynamicInvokeProc(c_), where);
  // Every argument keeps its own type: the Variant travels as it is to the dispatcher.
  call->op = kCallOwnTypes;
  call->depth = std::max(value->depth, elements->depth) + 1;
  call->args.push_back(std::move(value));
  // The arguments are, in order: the Variant, the setter flag as a boolean, the member name as an
  // AnsiString, and the element list.
  call->args.push_back(NewData(boolean_, std::int64_t{setter ? 1 : 0}, where));
  call->args.push_back(NewData(c_.FindBaseType(Code(BaseType::tcAnsiString)), name, where));
  call->args.push_back(std::move(elements));
  call->type = variant->DynamicInvokeResultType(c_);
  value = std::move(call);
  // Only a setter ends the expression; a getter's result can be used further.
  ended = setter;
  return CompileStatus::Ok();
}

}  // namespace velmora::engine::compiler
