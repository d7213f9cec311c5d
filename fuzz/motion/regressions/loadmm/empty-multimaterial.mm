MotionModelASCII
// c
	Version: 107
// a
// b
// c
MultiMaterial{
	"Multi"
	NumSubMaterials: 0
}
Helper{
	"unterminated
