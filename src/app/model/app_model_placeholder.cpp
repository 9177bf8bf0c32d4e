namespace znmr::app {}
