#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "script/values/vector_ops.h"

// The swizzles of a vector class: one native for every string of one to
// four of the class's letters, shortest first, the first letter varying
// fastest. A one-letter swizzle answers the component as a float; a longer
// one a fresh read-only vector of the string's length holding the named
// components bit for bit. A missing `this` answers 0.0 or a null object and
// takes no pool element.

namespace DotNet::VectorSwizzles {

inline constexpr char kLetters[] = {'x', 'y', 'z', 'w'};
inline constexpr char kSuffix[] = "Wrapped_Internal";

// Letter j of swizzle k of length L over n letters (first letter fastest).
constexpr int letterOf(int n, int k, int j) {
  for (int i = 0; i < j; ++i) k /= n;
  return k % n;
}

template <int N, int L, int K>
struct Name {
  static constexpr auto make(bool withSuffix) {
    std::array<char, L + sizeof kSuffix> s{};
    for (int j = 0; j < L; ++j) s[static_cast<size_t>(j)] = kLetters[letterOf(N, K, j)];
    const int tail = withSuffix ? static_cast<int>(sizeof kSuffix) - 1 : 7;  // "Wrapped"
    for (int j = 0; j < tail; ++j) s[static_cast<size_t>(L + j)] = kSuffix[j];
    return s;
  }
  static constexpr auto name = make(true);
  static constexpr auto member = make(false);
};

template <int L>
struct Result;
template <>
struct Result<2> {
  using Type = Vector2Const;
};
template <>
struct Result<3> {
  using Type = Vector3Const;
};
template <>
struct Result<4> {
  using Type = Vector4Const;
};

// The body of every swizzle of V of length L, the swizzle's index k naming
// its letters: one function for each class and length, which the swizzles'
// natives call (the 680 natives of the two four-component classes would
// otherwise each inline the pool allocation and the result's store).
template <class V, int L>
[[gnu::noinline]] int swizzleOf(DotNetMethodCall* call, DotNetData* result, int k) {
  constexpr int n = VectorOps::Traits<V>::kSize;
  const auto* self = VectorOps::vectorIn<V>(call, 0);
  if constexpr (L == 1) {
    const float value = self != nullptr ? VectorOps::load(*self)[static_cast<size_t>(k)] : 0.0f;
    return returnFloat(result, value);
  } else {
    if (self == nullptr) return returnObject(result, nullptr);
    const auto t = VectorOps::load(*self);
    VectorOps::Components<L> c{};
    for (int j = 0; j < L; ++j) c[static_cast<size_t>(j)] = t[static_cast<size_t>(letterOf(n, k, j))];
    return VectorOps::returnFresh(result, VectorOps::fresh<typename Result<L>::Type>(c));
  }
}

template <class V, int L, int K>
int swizzle(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return swizzleOf<V, L>(call, result, K);
}

template <class V, int L, int... K>
constexpr std::array<NativeEntry, sizeof...(K)> ofLength(std::integer_sequence<int, K...>) {
  constexpr int n = VectorOps::Traits<V>::kSize;
  return {NativeEntry{Name<n, L, K>::name.data(), &swizzle<V, L, K>, Name<n, L, K>::member.data(), ""}...};
}

template <size_t A, size_t B>
constexpr std::array<NativeEntry, A + B> join(const std::array<NativeEntry, A>& a, const std::array<NativeEntry, B>& b) {
  std::array<NativeEntry, A + B> r{};
  for (size_t i = 0; i < A; ++i) r[i] = a[i];
  for (size_t i = 0; i < B; ++i) r[A + i] = b[i];
  return r;
}

// Every swizzle of V, in table order.
template <class V>
constexpr auto all() {
  constexpr int n = VectorOps::Traits<V>::kSize;
  return join(join(ofLength<V, 1>(std::make_integer_sequence<int, n>{}),
                   ofLength<V, 2>(std::make_integer_sequence<int, n * n>{})),
              join(ofLength<V, 3>(std::make_integer_sequence<int, n * n * n>{}),
                   ofLength<V, 4>(std::make_integer_sequence<int, n * n * n * n>{})));
}

}  // namespace DotNet::VectorSwizzles
