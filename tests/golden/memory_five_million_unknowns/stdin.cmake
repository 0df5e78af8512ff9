# One line of 10 MB: 5,000,000 coefficients 1, right-hand side 1.
string(REPEAT "1 " 5000000 stdin_text)
string(APPEND stdin_text "= 1.\n")
