namespace znmr::plot {}
