MotionModelASCII
// c
	Version: 107
// a
// b
// c
Helper{
	"A"
	"B"
	// m
	1 0 0
	0 1 0
	0 0 1
	0 0 0
}
Helper{
	"B"
	"A"
	// m
	1 0 0
	0 1 0
	0 0 1
	0 0 0
}
