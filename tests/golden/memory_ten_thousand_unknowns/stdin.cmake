# 1 1 ... 1 = 1. with 10,000 unknowns: its Groebner bases alone need terabytes.
string(REPEAT "1 " 10000 stdin_text)
string(APPEND stdin_text "= 1.\n")
