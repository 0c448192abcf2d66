#pragma once
// Bases of the generated message and builder classes.
//
// A message is built once by its builder and then shared, immutable, as
// std::shared_ptr<const T>. Failures are exceptions (MessageError.h).
#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "messages/CodedInputStream.h"
#include "messages/CodedOutputStream.h"
#include "messages/ExtensionRegistry.h"
#include "messages/MessageError.h"
#include "messages/RecordBlock.h"
#include "messages/UnknownFieldSet.h"

namespace vond {

// The text a spent builder's getters return.
inline const std::string& internalEmptyString() noexcept {
  static const std::string empty;
  return empty;
}

class GeneratedMessage {
 public:
  GeneratedMessage() = default;
  GeneratedMessage(const GeneratedMessage&) = delete;
  GeneratedMessage& operator=(const GeneratedMessage&) = delete;
  virtual ~GeneratedMessage() = default;

  // The required-field check.
  virtual bool isInitialized() const = 0;
  // Encoded size in bytes, computed once and memoized.
  virtual int32_t serializedSize() const = 0;
  // Writes exactly serializedSize() bytes at p and returns the end.
  virtual uint8_t* serializeToArray(uint8_t* p) const = 0;
  virtual const char* typeName() const noexcept = 0;

  void writeToCodedOutputStream(CodedOutputStream& out) const {
    const int32_t size = serializedSize();
    serializeToArray(out.reserve(static_cast<size_t>(size)));
  }
  // Serialization into a new byte buffer of exactly serializedSize() bytes.
  std::string data() const {
    std::string out(static_cast<size_t>(serializedSize()), '\0');
    serializeToArray(reinterpret_cast<uint8_t*>(out.data()));
    return out;
  }

  // The unrecognised fields (empty for most messages).
  const UnknownFieldSet& unknownFields() const noexcept {
    return unknown_ ? *unknown_ : emptyUnknownFields();
  }

  // Runtime helpers of the generated code.
  UnknownFieldSet& internalMutableUnknownFields() {
    if (!unknown_) unknown_ = std::make_unique<UnknownFieldSet>();
    return *unknown_;
  }
  bool internalHasUnknownFields() const noexcept { return unknown_ && !unknown_->empty(); }
  size_t internalUnknownFieldsSize() const { return unknown_ ? unknown_->serializedSize() : 0; }
  uint8_t* internalSerializeUnknownFields(uint8_t* p) const {
    return unknown_ ? unknown_->serializeToArray(p) : p;
  }
  void internalMergeUnknownFields(const GeneratedMessage& other) {
    if (other.internalHasUnknownFields()) internalMutableUnknownFields().mergeFrom(*other.unknown_);
  }

 protected:
  int32_t memoizedSize() const noexcept { return memoSize_.load(std::memory_order_relaxed); }
  void setMemoizedSize(int32_t size) const noexcept {
    memoSize_.store(size, std::memory_order_relaxed);
  }

 private:
  static const UnknownFieldSet& emptyUnknownFields();
  std::unique_ptr<UnknownFieldSet> unknown_;
  mutable std::atomic<int32_t> memoSize_{-1};
};

// Decoding entry points shared by every message class; Msg supplies
// internalMergeFromStream and its builder.
template <class Msg, class Builder>
class GeneratedMessageT : public GeneratedMessage {
 public:
  using BuilderType = Builder;

  static std::shared_ptr<const Msg> parseFromData(std::string_view data) {
    return parseFromData(data, ExtensionRegistry::emptyRegistry());
  }
  static std::shared_ptr<const Msg> parseFromData(std::string_view data, const ExtensionRegistry&) {
    CodedInputStream in(data);
    return parseWhole(in);
  }
  static std::shared_ptr<const Msg> parseFromInputStream(std::istream& stream) {
    return parseFromInputStream(stream, ExtensionRegistry::emptyRegistry());
  }
  static std::shared_ptr<const Msg> parseFromInputStream(std::istream& stream,
                                                         const ExtensionRegistry&) {
    CodedInputStream in(stream);
    return parseWhole(in);
  }
  // Reads to the stream's end or current limit; the caller checks lastTag().
  static std::shared_ptr<const Msg> parseFromCodedInputStream(CodedInputStream& in) {
    return parseFromCodedInputStream(in, ExtensionRegistry::emptyRegistry());
  }
  static std::shared_ptr<const Msg> parseFromCodedInputStream(CodedInputStream& in,
                                                              const ExtensionRegistry&) {
    auto msg = std::make_shared<Msg>();
    Msg::internalMergeFromStream(*msg, in);
    return checked(std::move(msg));
  }
  // Never throws: nullptr when the bytes are malformed or lack a required field.
  static std::shared_ptr<const Msg> tryParseFromData(std::string_view data) noexcept {
    try {
      return parseFromData(data);
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  static Builder builder() { return Builder(); }
  static Builder builderWithPrototype(const Msg& prototype) {
    Builder b;
    b.mergeFrom(prototype);
    return b;
  }

 private:
  static std::shared_ptr<const Msg> parseWhole(CodedInputStream& in) {
    auto msg = std::make_shared<Msg>();
    if (Msg::internalMergeFromStream(*msg, in) != 0) CodedInputStream::failGroupEnd();
    return checked(std::move(msg));
  }
  static std::shared_ptr<const Msg> checked(std::shared_ptr<Msg> msg) {
    if (!msg->isInitialized()) throw MissingRequiredFieldError(msg->typeName());
    return msg;
  }
};

// The operations every builder has whatever its fields. Derived is the
// generated builder (so chained calls keep its type), Msg its message.
template <class Msg, class Derived>
class GeneratedBuilder {
 public:
  GeneratedBuilder() : result_(std::make_shared<Msg>()) {}
  GeneratedBuilder(GeneratedBuilder&&) noexcept = default;
  GeneratedBuilder& operator=(GeneratedBuilder&&) noexcept = default;
  // A copy is a clone: it never shares the message being built, so
  // `auto b = T::builder().setX(1);` is safe.
  GeneratedBuilder(const GeneratedBuilder& other) : result_(copyOf(other.result_)) {}
  GeneratedBuilder& operator=(const GeneratedBuilder& other) {
    if (this != &other) result_ = copyOf(other.result_);
    return *this;
  }

  // A fresh message with the values after construction; also revives a
  // spent builder.
  Derived& clear() {
    result_ = std::make_shared<Msg>();
    return self();
  }
  // A new builder merged from the message being built.
  Derived clone() const {
    Derived b;
    if (result_) b.mergeFrom(*result_);
    return b;
  }
  static const std::shared_ptr<const Msg>& defaultInstance() { return Msg::defaultInstance(); }

  // Required-field check, then buildPartial. Throws MissingRequiredFieldError
  // (the builder keeps its message); a spent builder gives nullptr.
  std::shared_ptr<const Msg> build() {
    if (!result_) return nullptr;
    if (!result_->isInitialized()) throw MissingRequiredFieldError(result_->typeName());
    return buildPartial();
  }
  // Hands out the message being built without a check; the builder is spent.
  std::shared_ptr<const Msg> buildPartial() noexcept { return std::move(result_); }

  Derived& mergeFrom(const Msg& other) {
    if (!result_) return self();
    if (&other == result_.get()) {
      // Merging the message into itself: merge from a copy, so that no
      // list is appended to itself.
      auto copy = copyOf(result_);
      Msg::internalMerge(*result_, *copy);
    } else {
      Msg::internalMerge(*result_, other);
    }
    return self();
  }
  Derived& mergeFrom(const std::shared_ptr<const Msg>& other) {
    if (other) mergeFrom(*other);
    return self();
  }
  Derived& mergeFromCodedInputStream(CodedInputStream& in) {
    return mergeFromCodedInputStream(in, ExtensionRegistry::emptyRegistry());
  }
  Derived& mergeFromCodedInputStream(CodedInputStream& in, const ExtensionRegistry&) {
    if (result_) Msg::internalMergeFromStream(*result_, in);
    return self();
  }
  // Merges a whole byte buffer or input stream (which must not end on an
  // end-group tag).
  Derived& mergeFromData(std::string_view data) {
    CodedInputStream in(data);
    return mergeWhole(in);
  }
  Derived& mergeFromData(std::string_view data, const ExtensionRegistry&) {
    return mergeFromData(data);
  }
  Derived& mergeFromInputStream(std::istream& stream) {
    CodedInputStream in(stream);
    return mergeWhole(in);
  }
  Derived& mergeFromInputStream(std::istream& stream, const ExtensionRegistry&) {
    return mergeFromInputStream(stream);
  }

  const UnknownFieldSet& unknownFields() const {
    return result_ ? result_->unknownFields() : Msg::defaultInstance()->unknownFields();
  }
  Derived& setUnknownFields(const UnknownFieldSet& fields) {
    if (result_) result_->internalMutableUnknownFields() = fields;
    return self();
  }
  Derived& mergeUnknownFields(const UnknownFieldSet& fields) {
    if (result_) result_->internalMutableUnknownFields().mergeFrom(fields);
    return self();
  }
  bool isInitialized() const { return result_ && result_->isInitialized(); }

  // The message being built (nullptr once the builder is spent).
  const std::shared_ptr<Msg>& result() const noexcept { return result_; }
  const std::shared_ptr<Msg>& internalGetResult() const noexcept { return result_; }
  void setResult(std::shared_ptr<Msg> message) noexcept { result_ = std::move(message); }

 protected:
  Derived& self() noexcept { return static_cast<Derived&>(*this); }
  static std::shared_ptr<Msg> copyOf(const std::shared_ptr<Msg>& m) {
    if (!m) return nullptr;
    auto copy = std::make_shared<Msg>();
    Msg::internalMerge(*copy, *m);
    return copy;
  }
  Derived& mergeWhole(CodedInputStream& in) {
    if (result_ && Msg::internalMergeFromStream(*result_, in) != 0)
      CodedInputStream::failGroupEnd();
    return self();
  }

  std::shared_ptr<Msg> result_;
};

}  // namespace vond
