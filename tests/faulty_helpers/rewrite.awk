# The helper's answer with one fault in its rows: reads the version line, the structure line,
# the Hilbert basis and the minimal solutions (each a count, then the rows), writes them back
# spoiled as `fault` says. `first` is the first solution the driver writes, entries one blank
# apart.
{ line[NR] = $0 }

function put(rows, count,    i) {
    print count
    for (i = 1; i <= count; ++i) print rows[i]
}

# `row` with every entry times `factor`, or with `suffix` appended to each nonzero entry when
# one is given (entries far beyond 64 bits, as text).
function scaled(row, factor, suffix,    e, i, k, v, out) {
    k = split(row, e, " ")
    out = ""
    for (i = 1; i <= k; ++i) {
        v = suffix != "" && e[i] != 0 ? e[i] suffix : e[i] * factor
        out = out (i > 1 ? " " : "") v
    }
    return out
}

END {
    hn = line[3]
    for (i = 1; i <= hn; ++i) h[i] = line[3 + i]
    mn = line[4 + hn]
    for (i = 1; i <= mn; ++i) m[i] = line[4 + hn + i]
    if (fault == "shuffled") {
        for (i = 1; i <= hn; ++i) hs[i] = h[hn + 1 - i]
        for (i = 1; i <= mn; ++i) ms[i] = m[mn + 1 - i]
        for (i = 1; i <= hn; ++i) h[i] = hs[i]
        for (i = 1; i <= mn; ++i) m[i] = ms[i]
    } else if (fault == "dropped") {
        # The first solution written: the search's first, a minimal one.
        k = 0
        for (i = 1; i <= hn; ++i) if (h[i] != first) kept[++k] = h[i]
        if (k < hn) { hn = k; for (i = 1; i <= k; ++i) h[i] = kept[i] }
        k = 0
        for (i = 1; i <= mn; ++i) if (m[i] != first) keptm[++k] = m[i]
        if (k < mn) { mn = k; for (i = 1; i <= k; ++i) m[i] = keptm[i] }
    } else if (fault == "added") {
        h[++hn] = h[1]
    } else if (fault == "reducible") {
        k = split(h[1], a, " ")
        split(h[2], c, " ")
        row = ""
        for (j = 1; j <= k; ++j) row = row (j > 1 ? " " : "") a[j] + c[j]
        h[++hn] = row
    } else if (fault == "not_a_solution") {
        k = split(h[1], a, " ")
        a[1] += 1
        row = a[1]
        for (j = 2; j <= k; ++j) row = row " " a[j]
        h[1] = row
    } else if (fault == "negative") {
        h[++hn] = scaled(h[1], -1, "")
    } else if (fault == "huge") {
        h[++hn] = scaled(h[1], 1, "000000000000000000000000000000")
    }
    print line[1]
    print line[2]
    put(h, hn)
    put(m, mn)
    print "end"
}
