# 1 0 ... 0 = 1 with 100,000 unknowns: its unit vector, without a lattice of 10^10 entries.
string(REPEAT "0 " 99999 stdin_text)
string(PREPEND stdin_text "1 ")
string(APPEND stdin_text "= 1.\n")
