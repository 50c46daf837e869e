// Column-major, 1-based array view over memory owned by someone else (the host's work
// arrays, the stream vector, or a test's buffer).
//
// This is the only code in the library that turns indices into an offset. For an array of
// extents (n1, n2, ..., nR), element (i1, i2, ..., iR) lies at
//     (i1 - 1) + n1 * ((i2 - 1) + n2 * ((i3 - 1) + ... + n(R-1) * (iR - 1)))
// elements from the first one: the first index runs fastest. A negative extent is taken
// as 0 (an empty array), so a count that the host wrote as negative never makes a loop run.
// The view keeps the strides (the products of the extents before each dimension) so that an
// element's offset is i1 + s2*i2 + ... + sR*iR - (1 + s2 + ... + sR): independent products
// rather than a chain of dependent ones, which is what the innermost loops of the rate
// engine spend their time on.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qelt {

template <class T, int Rank>
class View {
    static_assert(Rank >= 1, "a view has at least one index");

public:
    using value_type = T;

    View() = default;

    View(T* data, const std::array<std::int64_t, Rank>& extents) : data_(data)
    {
        for (int d = 0; d < Rank; ++d) extents_[d] = extents[d] < 0 ? 0 : extents[d];
        strides_[0] = 1;
        bias_ = 1;
        for (int d = 1; d < Rank; ++d) {
            strides_[d] = strides_[d - 1] * extents_[d - 1];
            bias_ += strides_[d];
        }
    }

    /// A view of the memory at data with the shape of `shape` (its extents, strides and
    /// bias taken as they are, not formed again).
    template <class U>
    View(T* data, const View<U, Rank>& shape)
        : data_(data), extents_(shape.extents_), strides_(shape.strides_), bias_(shape.bias_)
    {}

    /// A read-only view of the same memory.
    operator View<const T, Rank>() const { return View<const T, Rank>(data_, extents_); }

    /// Element (i1, ..., iR), each index 1-based.
    template <class... I>
    T& operator()(I... idx) const
    {
        static_assert(sizeof...(I) == Rank, "one index per dimension");
        return data_[offset(static_cast<std::int64_t>(idx)...)];
    }

    /// Zero-based offset of element (i1, ..., iR) from the first element.
    template <class... I>
    std::int64_t offset(I... idx) const
    {
        static_assert(sizeof...(I) == Rank, "one index per dimension");
        return linear(std::make_index_sequence<Rank>{}, static_cast<std::int64_t>(idx)...) - bias_;
    }

    /// Extent of dimension d (1-based, like the indices).
    std::int64_t extent(int d) const { return extents_[d - 1]; }
    const std::array<std::int64_t, Rank>& extents() const { return extents_; }

    /// Number of elements: the product of the extents.
    std::int64_t size() const
    {
        std::int64_t n = 1;
        for (auto e : extents_) n *= e;
        return n;
    }

    T* data() const { return data_; }
    bool empty() const { return size() == 0; }

    /// Sets every element to v.
    void fill(std::remove_const_t<T> v) const
    {
        const std::int64_t n = size();
        for (std::int64_t k = 0; k < n; ++k) data_[k] = v;
    }

private:
    template <class, int>
    friend class View;

    template <std::size_t... K, class... I>
    std::int64_t linear(std::index_sequence<K...>, I... ix) const
    {
        return ((ix * strides_[K]) + ...);
    }

    T* data_ = nullptr;
    std::array<std::int64_t, Rank> extents_{};
    std::array<std::int64_t, Rank> strides_{};
    std::int64_t bias_ = 0;
};

}  // namespace qelt
