# 1 1 ... 1 = 0. with 10,000 unknowns: only x = 0 solves it, proved before any basis.
string(REPEAT "1 " 10000 stdin_text)
string(APPEND stdin_text "= 0.\n")
